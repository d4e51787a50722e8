#include "summary_frames.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "columns.h"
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
    return osText(std::get<std::string>(cell));
}

template <typename Value, typename Part>
py::array numbersOf(const Column<Part>& column, const std::vector<Part>& parts) {
    py::array_t<Value> values(static_cast<py::ssize_t>(parts.size()));
    Value* const out = values.mutable_data();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out[i] = std::get<Value>(column.value(parts[i]));
    }
    return std::move(values);
}

// A column of counts is int64, of reals float64 (NaN and infinities as they are), of text a list.
// The kind of a column is that of its value for any part, so an empty table has its dtypes too.
template <typename Part>
void putColumns(py::dict& table, const std::vector<Column<Part>>& columns,
                const std::vector<Part>& parts) {
    for (const Column<Part>& column : columns) {
        const Cell kind = column.value(Part{});
        if (std::holds_alternative<std::int64_t>(kind)) {
            table[column.name] = numbersOf<std::int64_t>(column, parts);
        } else if (std::holds_alternative<double>(kind)) {
            table[column.name] = numbersOf<double>(column, parts);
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
    table["position"] = positions;
    putColumns(table, levelColumns, summary.ranked);
    py::dict attrs;
    putScalars(attrs, rankingColumns, summary);
    py::list files;
    for (const FileRead& file : summary.files) {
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
    putScalars(attrs, fileColumns, summary.file);
    return frameOf(table, attrs);
}
