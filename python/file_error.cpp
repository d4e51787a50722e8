/*
 * Turns a ComparisonFileFailure thrown in C++ into a Python exception that carries the path, line
 * and words as attributes. The exception type is created and added to the module first, and only
 * then is the translator registered, because raise() builds each error from the type kept in
 * errorType.
 */
#include "file_error.h"

#include <exception>
#include <string>

#include "python_text.h"

namespace py = pybind11;

namespace {

constexpr const char* errorDoc =
    "A comparison file could not be read, or a summary stopped in it.\n"
    "\n"
    "Attributes:\n"
    "    path: the file's path, as given.\n"
    "    line: the line where it went wrong, from 1; 0 where the failure has no line (a file\n"
    "        that cannot be opened, say).\n"
    "    what: what went wrong, in the words of comparison_summary's message.\n"
    "\n"
    "str() of the error is comparison_summary's message without the program's name:\n"
    "'path:line: what', or 'path: what' without a line.";

// Created once, with the module, and kept for the life of the interpreter.
PyObject* errorType = nullptr;

std::string messageOf(const InputFailure& failure) {
    if (failure.line > 0) {
        return failure.path + ":" + std::to_string(failure.line) + ": " + failure.what;
    }
    return failure.path + ": " + failure.what;
}

void raise(const InputFailure& failure) {
    const py::object type = py::reinterpret_borrow<py::object>(errorType);
    const py::object error = type(osText(messageOf(failure)));
    error.attr("path") = osText(failure.path);
    error.attr("line") = failure.line;
    error.attr("what") = osText(failure.what);
    // Sets Python's error indicator and returns: a translator reports its exception this way, not
    // by throwing.
    PyErr_SetObject(errorType, error.ptr());
}

}  // namespace

void defineFileError(py::module_& module) {
    errorType = PyErr_NewExceptionWithDoc("comparison_summary.ComparisonFileError", errorDoc,
                                          PyExc_Exception, nullptr);
    if (errorType == nullptr) {
        throw py::error_already_set();
    }
    // add_object takes a reference of its own, so errorType keeps the one it was created with.
    module.add_object("ComparisonFileError", py::handle(errorType));
    py::register_exception_translator([](std::exception_ptr thrown) {
        // Any other exception leaves the lambda again, and pybind11 hands it to the next
        // translator.
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const ComparisonFileFailure& failure) {
            raise(failure.failure);
        }
    });
}
