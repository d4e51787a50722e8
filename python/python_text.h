// Text between the module and Python: paths as the operating system spells them, whatever bytes
// they hold, in both directions.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

// A path given as str, bytes or os.PathLike, as the bytes that open() is handed. A NUL byte
// would end the path there, and another file be read: a ValueError, as Python's open() gives.
inline std::string pathArgument(const pybind11::handle& path) {
    const pybind11::object bytes = pybind11::module_::import("os").attr("fsencode")(path);
    std::string text = bytes.cast<std::string>();
    if (text.find('\0') != std::string::npos) {
        throw pybind11::value_error("embedded null byte in the path " +
                                    std::string(pybind11::repr(path)));
    }
    return text;
}

// Bytes from the file system (a path, a message that quotes a file) as str: undecodable bytes
// come back as os.fsdecode() gives them, so that the path round-trips.
inline pybind11::str osText(const std::string& text) {
    PyObject* const decoded =
        PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (decoded == nullptr) {
        throw pybind11::error_already_set();
    }
    return pybind11::reinterpret_steal<pybind11::str>(decoded);
}

// Raises the Python exception `type` with `message`, which may quote a path: pybind11's own
// exceptions take UTF-8 text, and would lose the whole message to one stray byte of a path.
[[noreturn]] inline void raiseWithOsText(PyObject* type, const std::string& message) {
    PyErr_SetObject(type, osText(message).ptr());
    throw pybind11::error_already_set();
}
