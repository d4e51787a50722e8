// Text between the module and Python: paths as the operating system spells them, whatever bytes
// they hold, in both directions.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

// A path given as str, bytes or os.PathLike, as the bytes that open() is handed.
inline std::string pathArgument(const pybind11::handle& path) {
    const pybind11::object bytes = pybind11::module_::import("os").attr("fsencode")(path);
    return bytes.cast<std::string>();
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
