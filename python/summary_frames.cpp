/*
 * Builds a DataFrame from a summary by walking lists of columns, each a name and a way to get a
 * Cell from one item. putColumns turns each column into a table entry over the rows, putScalars
 * turns it into one plain Python value for a single item, and frameOf joins the results as table
 * and attrs. The kind of value in the Cell decides the Python type. Python objects are made
 * throughout, so the caller must hold the interpreter.
 */
#include "summary_frames.h"

#include <pybind11/numpy.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "columns.h"
#include "number_text.h"
#include "python_text.h"

namespace py = pybind11;

namespace {

py::object scalarOf(const Cell& cell) {
    if (const auto* count = std::get_if<std::int64_t>(&cell)) {
        return py::int_(*count);
    }
    if (const auto* real = std::get_if<double>(&cell)) {
        return py::float_(*real);
    }
    if (const auto* setting = std::get_if<float>(&cell)) {
        // settingValue rather than a cast, which would make 0.01f show in Python as
        // 0.009999999776482582.
        return py::float_(settingValue(*setting));
    }
    if (const auto* flag = std::get_if<Flag>(&cell)) {
        return py::bool_(flag->value);
    }
    return osText(std::get<std::string>(cell));
}

// `Value` read from each part's cell of kind `Kind`.
template <typename Value, typename Kind, typename Part, typename Convert>
py::array numbersOf(const Column<Part>& column, const std::vector<Part>& parts, Convert convert) {
    py::array_t<Value> values(static_cast<py::ssize_t>(parts.size()));
    Value* const out = values.mutable_data();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A column must give the same kind for every part: std::get throws std::bad_variant_access
        // where a cell holds another kind than the one putColumns chose.
        out[i] = convert(std::get<Kind>(column.value(parts[i])));
    }
    return std::move(values);
}

// A column of counts is int64; of reals float64, NaN and infinities as they are, a setting of
// single precision as the JSON writes it; of yes or no bool; of text a list. The kind of
// a column is that of its value for any part, so an empty table has its dtypes too.
template <typename Part>
void putColumns(py::dict& table, const std::vector<Column<Part>>& columns,
                const std::vector<Part>& parts) {
    for (const Column<Part>& column : columns) {
        // Asked of a value-initialised part, so a column's value() has to work on one that holds
        // no data, even where the table has rows.
        const Cell kind = column.value(Part{});
        const auto same = [](auto value) { return value; };
        if (std::holds_alternative<std::int64_t>(kind)) {
            table[column.name] = numbersOf<std::int64_t, std::int64_t>(column, parts, same);
        } else if (std::holds_alternative<double>(kind)) {
            table[column.name] = numbersOf<double, double>(column, parts, same);
        } else if (std::holds_alternative<float>(kind)) {
            table[column.name] = numbersOf<double, float>(column, parts, settingValue);
        } else if (std::holds_alternative<Flag>(kind)) {
            table[column.name] =
                numbersOf<bool, Flag>(column, parts, [](Flag flag) { return flag.value; });
        } else {
            py::list texts;
            for (const Part& part : parts) {
                texts.append(scalarOf(column.value(part)));
            }
            table[column.name] = texts;
        }
    }
}

template <typename Part>
void putScalars(py::dict& attrs, const std::vector<Column<Part>>& columns, const Part& part) {
    for (const Column<Part>& column : columns) {
        attrs[column.name] = scalarOf(column.value(part));
    }
}

py::object frameOf(const py::dict& table, const py::dict& attrs) {
    // pandas is imported at the call, so where it is missing the ImportError comes from the call
    // that wanted a frame.
    const py::object frame = py::module_::import("pandas").attr("DataFrame")(table);
    frame.attr("attrs") = attrs;
    return frame;
}

}  // namespace

py::object rankingFrame(const RankingSummary& summary) {
    py::dict table;
    py::array_t<std::int64_t> positions(static_cast<py::ssize_t>(summary.ranked.size()));
    for (std::size_t p = 0; p < summary.ranked.size(); ++p) {
        positions.mutable_data()[p] = static_cast<std::int64_t>(p + 1);
    }
    // Put in first: a dict keeps its insertion order, and pandas takes the order of the columns
    // from it.
    table["position"] = positions;
    putColumns(table, levelColumns, summary.ranked);
    py::dict attrs;
    putScalars(attrs, rankingColumns, summary);
    py::list files;
    for (const FileRead& file : summary.files) {
        // A new dict for each file, as the list keeps references: one dict reused would show the
        // last file in every entry.
        py::dict entry;
        putScalars(entry, fileColumns, file);
        files.append(entry);
    }
    attrs["files"] = files;
    return frameOf(table, attrs);
}

py::object outcomeFrame(const OutcomeSummary& summary) {
    py::dict table;
    putColumns(table, scaleColumns, summary.scales);
    py::dict attrs;
    putScalars(attrs, outcomeFileColumns, summary);
    return frameOf(table, attrs);
}
