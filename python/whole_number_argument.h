// A whole-number argument of the module's functions (trials, seed, jobs, chunk_records, levels).
//
// pybind11's own conversion to a C++ integer takes a Python int, but one out of the C++ type's
// range (2**31 trials, a seed of -1) is a TypeError that lists the function's signatures, and
// numpy's integers pass for some arguments and not for others. Here anything with __index__
// (int, numpy's integers) is taken alike, and a number outside the argument's range is a
// ValueError that says what the argument takes, as the command's usage error does.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

// The whole number that `value` stands for, or nothing where it stands for none: a bool (True
// is no count of anything), a float, a str. Raises the error of __index__ itself, if any.
inline std::optional<pybind11::int_> wholeNumberOf(const pybind11::handle& value) {
    if (pybind11::isinstance<pybind11::bool_>(value) || !PyIndex_Check(value.ptr())) {
        return std::nullopt;
    }
    PyObject* const number = PyNumber_Index(value.ptr());
    if (number == nullptr) {
        throw pybind11::error_already_set();
    }
    return pybind11::reinterpret_steal<pybind11::int_>(number);
}

// `value` as a whole number from `low` to `high`. A bool or a number out of range is a
// ValueError, "NAME: expected EXPECTED, found VALUE"; anything else that is no whole number a
// TypeError.
inline long long wholeNumberArgument(const pybind11::handle& value, const std::string& name,
                                     long long low, long long high, const std::string& expected) {
    const std::optional<pybind11::int_> number = wholeNumberOf(value);
    if (!number && !pybind11::isinstance<pybind11::bool_>(value)) {
        throw pybind11::type_error(name + ": expected an integer, not " +
                                   std::string(pybind11::str(value.get_type().attr("__name__"))));
    }
    int overflow = 0;
    const long long whole = number ? PyLong_AsLongLongAndOverflow(number->ptr(), &overflow) : 0;
    if (!number || overflow != 0 || whole < low || whole > high) {
        throw pybind11::value_error(name + ": expected " + expected + ", found " +
                                    std::string(pybind11::repr(value)));
    }
    return whole;
}
