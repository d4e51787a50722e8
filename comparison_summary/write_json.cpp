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

// The ranking of one field as a document has it, apart from the files and the records.
Json rankingPart(const RankingSummary& summary) {
    Json part = Json::object();
    put(part, rankingColumns, summary);
    part.erase("records");
    part["levels"] = Json::array();
    for (std::size_t p = 0; p < summary.ranked.size(); ++p) {
        Json entry = {{"position", p + 1}};
        put(entry, levelColumns, summary.ranked[p]);
        part["levels"].push_back(entry);
    }
    return part;
}

Json filesPart(const std::vector<FileRead>& files) {
    Json list = Json::array();
    for (const FileRead& file : files) {
        Json entry = Json::object();
        put(entry, fileColumns, file);
        list.push_back(entry);
    }
    return list;
}

void putLeftOut(Json& document, LeftOut leftOut, const char* key = "failures") {
    if (leftOut == nullptr) {
        return;
    }
    document[key] = Json::array();
    for (const FileFailure& failure : *leftOut) {
        Json entry = Json::object();
        put(entry, failureColumns, failure);
        document[key].push_back(entry);
    }
}

}  // namespace

void writeRankingJson(std::FILE* out, const RankingSummary& summary, LeftOut leftOut) {
    Json document = {{"command", "rank"}};
    put(document, rankingColumns, summary);
    document["files"] = filesPart(summary.files);
    document["levels"] = rankingPart(summary)["levels"];
    putLeftOut(document, leftOut);
    writeJson(out, document);
}

void writeRankingsJson(std::FILE* out, const std::vector<RankingSummary>& fields, LeftOut leftOut) {
    Json document = {{"command", "rank"}};
    document["files"] = filesPart(fields.front().files);
    document["records"] = fields.front().recordCount;
    document["rankings"] = Json::array();
    for (const RankingSummary& field : fields) {
        document["rankings"].push_back(rankingPart(field));
    }
    putLeftOut(document, leftOut);
    writeJson(out, document);
}

void writeOutcomesJson(std::FILE* out, const std::vector<OutcomeSummary>& files, LeftOut leftOut) {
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
    putLeftOut(document, leftOut);
    writeJson(out, document);
}

void writeComparisonJson(std::FILE* out, const ComparisonSummary& summary, LeftOut leftOutA,
                         LeftOut leftOutB) {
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
    putLeftOut(document, leftOutA, "failures_a");
    putLeftOut(document, leftOutB, "failures_b");
    writeJson(out, document);
}
