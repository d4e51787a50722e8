// One table for a whole summary: a header row, then a row for each part, its `kind` saying which
// part it is. The parts share the columns of the same name (`records` is a file's, a level's or
// the ranking's count); a column a part does not have is left empty.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "columns.h"
#include "comparison_columns.h"
#include "number_text.h"
#include "run_failure.h"
#include "writers.h"

namespace {

// Quoted as RFC 4180 has it: only where needed, with inner quotes doubled. Any other byte passes
// as it is, so the path of any bytes comes back whole.
std::string csvText(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

// An infinity or a NaN is an empty cell, which R, pandas and spreadsheets read as a missing
// value; a word there would turn the whole column into text.
std::string csvCell(const Cell& cell) {
    if (const auto* count = std::get_if<std::int64_t>(&cell)) {
        return std::to_string(*count);
    }
    if (const auto* real = std::get_if<double>(&cell)) {
        return std::isfinite(*real) ? shortestText(*real) : std::string();
    }
    if (const auto* setting = std::get_if<float>(&cell)) {
        return std::isfinite(*setting) ? shortestText(*setting) : std::string();
    }
    if (const auto* flag = std::get_if<Flag>(&cell)) {
        return flag->value ? "true" : "false";
    }
    return csvText(std::get<std::string>(cell));
}

using Row = std::map<std::string, std::string>;

class CsvTable {
  public:
    void declare(const std::string& name) {
        if (std::find(header_.begin(), header_.end(), name) == header_.end()) {
            header_.push_back(name);
        }
    }
    template <typename Part>
    void declare(const std::vector<Column<Part>>& columns) {
        for (const auto& column : columns) {
            declare(column.name);
        }
    }
    void add(Row row) { rows_.push_back(std::move(row)); }

    void write(std::FILE* out) const {
        writeLine(out, [](const std::string& name) { return csvText(name); });
        for (const Row& row : rows_) {
            writeLine(out, [&row](const std::string& name) {
                const auto cell = row.find(name);
                return cell == row.end() ? std::string() : cell->second;
            });
        }
    }

  private:
    template <typename CellOf>
    void writeLine(std::FILE* out, CellOf cellOf) const {
        std::string line;
        for (std::size_t i = 0; i < header_.size(); ++i) {
            line += (i == 0 ? "" : ",") + cellOf(header_[i]);
        }
        line += "\r\n";
        writeOutput(out, line.data(), line.size());
    }

    std::vector<std::string> header_;
    std::vector<Row> rows_;
};

template <typename Part>
void put(Row& row, const std::vector<Column<Part>>& columns, const Part& part) {
    for (const auto& column : columns) {
        row[column.name] = csvCell(column.value(part));
    }
}

}  // namespace

namespace {

// The rows of the files left out, kind "failure"; their columns are declared only with
// --keep-going, so that a table without it is as it always was.
void declareLeftOut(CsvTable& table, LeftOut leftOut) {
    if (leftOut != nullptr) {
        table.declare(failureColumns);
    }
}

// With a comparison's `side`, "a" or "b".
void addLeftOut(CsvTable& table, LeftOut leftOut, const char* side = nullptr) {
    for (std::size_t i = 0; leftOut != nullptr && i < leftOut->size(); ++i) {
        Row row = {{"kind", "failure"}};
        if (side != nullptr) {
            row["side"] = side;
        }
        put(row, failureColumns, (*leftOut)[i]);
        table.add(row);
    }
}

void addFiles(CsvTable& table, const std::vector<FileRead>& files) {
    for (const FileRead& file : files) {
        Row row = {{"kind", "file"}};
        put(row, fileColumns, file);
        table.add(row);
    }
}

void addRanking(CsvTable& table, const RankingSummary& summary, bool fieldInLevels) {
    Row total = {{"kind", "ranking"}};
    put(total, rankingColumns, summary);
    table.add(total);
    for (std::size_t p = 0; p < summary.ranked.size(); ++p) {
        Row row = {{"kind", "level"}, {"position", std::to_string(p + 1)}};
        if (fieldInLevels) {
            row["field"] = csvText(summary.field);
        }
        put(row, levelColumns, summary.ranked[p]);
        table.add(row);
    }
}

void declareRanking(CsvTable& table, LeftOut leftOut) {
    table.declare("kind");
    table.declare(fileColumns);
    table.declare(rankingColumns);
    table.declare("position");
    table.declare(levelColumns);
    declareLeftOut(table, leftOut);
}

}  // namespace

void writeRankingCsv(std::FILE* out, const RankingSummary& summary, LeftOut leftOut) {
    CsvTable table;
    declareRanking(table, leftOut);
    addFiles(table, summary.files);
    addRanking(table, summary, false);
    addLeftOut(table, leftOut);
    table.write(out);
}

void writeRankingsCsv(std::FILE* out, const std::vector<RankingSummary>& fields, LeftOut leftOut) {
    CsvTable table;
    declareRanking(table, leftOut);
    addFiles(table, fields.front().files);
    for (const RankingSummary& field : fields) {
        addRanking(table, field, true);
    }
    addLeftOut(table, leftOut);
    table.write(out);
}

void writeOutcomesCsv(std::FILE* out, const std::vector<OutcomeSummary>& files, LeftOut leftOut) {
    CsvTable table;
    table.declare("kind");
    table.declare(outcomeFileColumns);
    table.declare(scaleColumns);
    declareLeftOut(table, leftOut);
    for (const OutcomeSummary& file : files) {
        Row row = {{"kind", "file"}};
        put(row, outcomeFileColumns, file);
        table.add(row);
        for (const ScaleSummary& scale : file.scales) {
            Row scaleRow = {{"kind", "scale"}, {"path", csvText(file.file.path)}};
            put(scaleRow, scaleColumns, scale);
            table.add(scaleRow);
        }
    }
    addLeftOut(table, leftOut);
    table.write(out);
}

void writeComparisonCsv(std::FILE* out, const ComparisonSummary& summary, LeftOut leftOutA,
                        LeftOut leftOutB) {
    CsvTable table;
    table.declare("kind");
    table.declare("side");
    table.declare(fileColumns);
    table.declare(comparisonColumns);
    table.declare(levelComparisonColumns);
    declareLeftOut(table, leftOutA);
    for (const auto& [side, set] :
         {std::pair<const char*, const ComparedSet*>{"a", &summary.a}, {"b", &summary.b}}) {
        for (const FileRead& file : set->files) {
            Row row = {{"kind", "file"}, {"side", side}};
            put(row, fileColumns, file);
            table.add(row);
        }
    }
    Row total = {{"kind", "comparison"}};
    put(total, comparisonColumns, summary);
    table.add(total);
    for (const LevelComparison& level : summary.levels) {
        Row row = {{"kind", "level"}};
        put(row, levelComparisonColumns, level);
        table.add(row);
    }
    addLeftOut(table, leftOutA, "a");
    addLeftOut(table, leftOutB, "b");
    table.write(out);
}
