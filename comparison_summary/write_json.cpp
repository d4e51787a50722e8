// One JSON document for a whole summary, keys in the order of the column tables. An infinity or a
// NaN is null; a single-precision setting is the double nearest its shortest text, which the
// document then spells with as few digits. Text is UTF-8: a byte of a path that is not part of
// valid UTF-8 is written as U+FFFD, so that the document is valid whatever the path holds.
#include <cmath>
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
        return std::isfinite(*setting) ? Json(settingValue(*setting)) : Json(nullptr);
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

// A document that is taken apart from its leaves up as it goes, also where an exception unwinds
// it. The library's own destructor takes a container apart through a list of its elements,
// which it allocates: where memory has run out, that would end the program in a destructor. A
// container emptied of its elements needs no list, so every part is built in place, in the
// document, and none is destroyed by the library with elements in it.
class Document {
  public:
    explicit Document(const char* command) : json_{{"command", command}} {}
    ~Document() { takeApart(json_); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Json& json() { return json_; }

  private:
    static void takeApart(Json& value) noexcept {
        if (value.is_array()) {
            Json::array_t& elements = value.get_ref<Json::array_t&>();
            for (Json& element : elements) {
                takeApart(element);
            }
            elements.clear();
        } else if (value.is_object()) {
            Json::object_t& members = value.get_ref<Json::object_t&>();
            for (auto& member : members) {
                takeApart(member.second);
            }
            members.clear();
        }
    }

    Json json_;
};

// A new element at the end of the array `list`, an empty object.
Json& appended(Json& list) {
    list.push_back(Json::object());
    return list.back();
}

void writeJson(std::FILE* out, Document& document) {
    const std::string text =
        document.json().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    writeOutput(out, text.data(), text.size());
}

// The ranked levels of one field, into the array `levels`.
void putLevels(Json& levels, const RankingSummary& summary) {
    for (std::size_t p = 0; p < summary.ranked.size(); ++p) {
        Json& entry = appended(levels);
        entry["position"] = p + 1;
        put(entry, levelColumns, summary.ranked[p]);
    }
}

// The ranking of one field as a document has it, apart from the files and the records.
void putRankingPart(Json& part, const RankingSummary& summary) {
    put(part, rankingColumns, summary);
    part.erase("records");
    putLevels(part["levels"] = Json::array(), summary);
}

void putFiles(Json& list, const std::vector<FileRead>& files) {
    for (const FileRead& file : files) {
        put(appended(list), fileColumns, file);
    }
}

void putLeftOut(Json& document, LeftOut leftOut, const char* key = "failures") {
    if (leftOut == nullptr) {
        return;
    }
    Json& list = document[key] = Json::array();
    for (const FileFailure& failure : *leftOut) {
        put(appended(list), failureColumns, failure);
    }
}

}  // namespace

void writeRankingJson(std::FILE* out, const RankingSummary& summary, LeftOut leftOut) {
    Document document("rank");
    Json& json = document.json();
    put(json, rankingColumns, summary);
    putFiles(json["files"] = Json::array(), summary.files);
    putLevels(json["levels"] = Json::array(), summary);
    putLeftOut(json, leftOut);
    writeJson(out, document);
}

void writeRankingsJson(std::FILE* out, const std::vector<RankingSummary>& fields, LeftOut leftOut) {
    Document document("rank");
    Json& json = document.json();
    putFiles(json["files"] = Json::array(), fields.front().files);
    json["records"] = fields.front().recordCount;
    Json& rankings = json["rankings"] = Json::array();
    for (const RankingSummary& field : fields) {
        putRankingPart(appended(rankings), field);
    }
    putLeftOut(json, leftOut);
    writeJson(out, document);
}

void writeOutcomesJson(std::FILE* out, const std::vector<OutcomeSummary>& files, LeftOut leftOut) {
    std::int64_t records = 0;
    Document document("outcome");
    Json& json = document.json();
    Json& list = json["files"] = Json::array();
    for (const OutcomeSummary& file : files) {
        records += file.file.records;
        Json& entry = appended(list);
        put(entry, outcomeFileColumns, file);
        Json& scales = entry["scales"] = Json::array();
        for (const ScaleSummary& scale : file.scales) {
            put(appended(scales), scaleColumns, scale);
        }
    }
    json["records"] = records;
    putLeftOut(json, leftOut);
    writeJson(out, document);
}

void writeComparisonJson(std::FILE* out, const ComparisonSummary& summary, LeftOut leftOutA,
                         LeftOut leftOutB) {
    Document document("compare");
    Json& json = document.json();
    put(json, comparisonColumns, summary);
    for (const auto& [key, set] :
         {std::pair<const char*, const ComparedSet*>{"files_a", &summary.a},
          {"files_b", &summary.b}}) {
        putFiles(json[key] = Json::array(), set->files);
    }
    Json& levels = json["levels"] = Json::array();
    for (const LevelComparison& level : summary.levels) {
        put(appended(levels), levelComparisonColumns, level);
    }
    putLeftOut(json, leftOutA, "failures_a");
    putLeftOut(json, leftOutB, "failures_b");
    writeJson(out, document);
}
