// One JSON document for a whole summary, keys in the order of the column tables. An infinity or a
// NaN is null; a single-precision setting is the double nearest its shortest text, which the
// document then spells with as few digits. Text is UTF-8: a byte of a path that is not part of
// valid UTF-8 is written as U+FFFD, so that the document is valid whatever the path holds.
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "columns.h"
#include "comparison_columns.h"
#include "number_text.h"
#include "run_failure.h"
#include "writers.h"

namespace {

using Json = nlohmann::ordered_json;

Json jsonCell(const Cell& cell) {
    if (const auto* count = std::get_if<std::int64_t>(&cell)) {
        return *count;
    }
    if (const auto* real = std::get_if<double>(&cell)) {
        return std::isfinite(*real) ? Json(*real) : Json(nullptr);
    }
    if (const auto* setting = std::get_if<float>(&cell)) {
        return std::isfinite(*setting) ? Json(std::strtod(shortestText(*setting).c_str(), nullptr))
                                       : Json(nullptr);
    }
    if (const auto* flag = std::get_if<Flag>(&cell)) {
        return flag->value;
    }
    return std::get<std::string>(cell);
}

template <typename Part>
void put(Json& object, const std::vector<Column<Part>>& columns, const Part& part) {
    for (const auto& column : columns) {
        object[column.name] = jsonCell(column.value(part));
    }
}

void writeJson(std::FILE* out, const Json& document) {
    const std::string text =
        document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    writeOutput(out, text.data(), text.size());
}

}  // namespace

void writeRankingJson(std::FILE* out, const RankingSummary& summary) {
    Json document = {{"command", "rank"}};
    put(document, rankingColumns, summary);
    document["files"] = Json::array();
    for (const FileRead& file : summary.files) {
        Json entry = Json::object();
        put(entry, fileColumns, file);
        document["files"].push_back(entry);
    }
    document["levels"] = Json::array();
    for (std::size_t p = 0; p < summary.ranked.size(); ++p) {
        Json entry = {{"position", p + 1}};
        put(entry, levelColumns, summary.ranked[p]);
        document["levels"].push_back(entry);
    }
    writeJson(out, document);
}

void writeOutcomesJson(std::FILE* out, const std::vector<OutcomeSummary>& files) {
    std::int64_t records = 0;
    Json document = {{"command", "outcome"}};
    document["files"] = Json::array();
    for (const OutcomeSummary& file : files) {
        records += file.file.records;
        Json entry = Json::object();
        put(entry, outcomeFileColumns, file);
        entry["scales"] = Json::array();
        for (const ScaleSummary& scale : file.scales) {
            Json scaleEntry = Json::object();
            put(scaleEntry, scaleColumns, scale);
            entry["scales"].push_back(scaleEntry);
        }
        document["files"].push_back(entry);
    }
    document["records"] = records;
    writeJson(out, document);
}

void writeComparisonJson(std::FILE* out, const ComparisonSummary& summary) {
    Json document = {{"command", "compare"}};
    put(document, comparisonColumns, summary);
    for (const auto& [key, set] :
         {std::pair<const char*, const ComparedSet*>{"files_a", &summary.a},
          {"files_b", &summary.b}}) {
        document[key] = Json::array();
        for (const FileRead& file : set->files) {
            Json entry = Json::object();
            put(entry, fileColumns, file);
            document[key].push_back(entry);
        }
    }
    document["levels"] = Json::array();
    for (const LevelComparison& level : summary.levels) {
        Json entry = Json::object();
        put(entry, levelComparisonColumns, level);
        document["levels"].push_back(entry);
    }
    writeJson(out, document);
}
