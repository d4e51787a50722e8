// Writes the charts and the page of hand-made summaries into a folder, with the summaries
// themselves in samples.json, for the Python checks to compare the drawings with the numbers.
//
// usage: chart_samples OUTPUT_DIR
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "clopper_pearson.h"
#include "folder_report.h"
#include "html_report.h"
#include "outcome_chart.h"
#include "ranking_chart.h"

namespace {

// Stands for a figure that has no value, such as the share of a level without records. It compares
// unequal to everything, itself included, so code that must recognise it needs std::isnan.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double delta = 0.0099999997764825821;  // 0.01f, widened

// A level as the statistics would give it: its share, Hoeffding half-width and Clopper-Pearson
// interval, so that the whiskers are the lopsided ones of real data.
LevelSummary level(int value, std::int64_t good, std::int64_t records) {
    LevelSummary summary;
    summary.level = value;
    summary.good = good;
    summary.records = records;
    // Without records the share would be 0/0 and there is no sample to build an interval on, so
    // all four figures become NaN together. The counts and the level number are already set and
    // stay usable.
    if (records == 0) {
        summary.share = summary.hoeffdingHalfWidth = summary.exactLow = summary.exactHigh =
            notANumber;
        return summary;
    }
    const double n = static_cast<double>(records);
    const double k = static_cast<double>(good);
    summary.share = k / n;
    // With delta near 0.01 the logarithm is about 5.3. Three records then give a half-width of
    // about 0.94, nearly the whole axis, while a million records give about 0.0016.
    summary.hoeffdingHalfWidth = std::sqrt(std::log(2 / delta) / (2 * n));
    const ShareInterval exact = clopperPearson(good, records, delta);
    summary.exactLow = exact.low;
    summary.exactHigh = exact.high;
    return summary;
}

RankingSummary ranking(std::string title, std::string field, std::vector<LevelSummary> ranked) {
    RankingSummary summary;
    summary.title = std::move(title);
    summary.field = std::move(field);
    // The counts are summed here because the list is moved away further down. Adding them up from
    // `ranked` after the move would find nothing.
    for (const LevelSummary& level : ranked) {
        summary.recordCount += level.records;
    }
    for (const char* suffix : {"2", "5", "25", "50"}) {
        // The path is built from summary.title, as the parameter `title` has been moved from. The
        // division drops the remainder: 15 records in all give four files of 3, so the files need
        // not add up to recordCount.
        summary.files.push_back(
            {summary.title + suffix + "/my_test_comp_loss.txt", summary.recordCount / 4});
    }
    summary.ranked = std::move(ranked);
    summary.delta = delta;
    // Without records this divides by zero and gives infinity, which JSON output turns into null
    // just as it does NaN. The samples with no levels, or with only empty ones, take this path.
    summary.halfWidth =
        std::sqrt(std::log(2 / delta) / (2 * static_cast<double>(summary.recordCount)));
    return summary;
}

ScaleSummary scale(int value, std::int64_t good, std::int64_t bad, std::int64_t id, double fraction,
                   double probability) {
    ScaleSummary summary;
    summary.scale = value;
    summary.good = good;
    summary.bad = bad;
    summary.id = id;
    summary.total = good + bad + id;
    const double total = static_cast<double>(summary.total);
    summary.goodPercent = summary.total ? 100.0 * static_cast<double>(good) / total : notANumber;
    summary.badPercent = summary.total ? 100.0 * static_cast<double>(bad) / total : notANumber;
    summary.idPercent = summary.total ? 100.0 * static_cast<double>(id) / total : notANumber;
    // Unlike the percentages this has no guard: Good without Bad gives infinity, and neither gives
    // NaN, so the writers meet both kinds of ratio.
    summary.observedRatio = static_cast<double>(good) / static_cast<double>(bad);
    summary.fraction = fraction;
    summary.trials = 514;
    summary.exactProbability = probability;
    // The binomial standard error for the 514 trials set above; the two numbers must change
    // together. A probability of 0.6543 gives about 0.021.
    summary.standardError =
        std::isnan(probability) ? notANumber : std::sqrt(probability * (1 - probability) / 514);
    // Equality is tested first because a probability of 0 or 1 has a standard error of 0, and an
    // exact match would otherwise be 0/0. A NaN never equals itself, so it goes on to the division
    // and stays NaN.
    summary.standardErrors =
        fraction == probability ? 0 : std::fabs(fraction - probability) / summary.standardError;
    // A fraction of 0.5817121 against 0.6543 lies about 3.5 standard errors off and is suspect. A
    // NaN compares false, so a scale without a probability is not.
    summary.suspect = summary.standardErrors > 3;
    return summary;
}

OutcomeSummary outcome(std::string path, std::vector<ScaleSummary> scales,
                       std::int64_t skipped = 0) {
    OutcomeSummary summary;
    summary.file.path = std::move(path);
    summary.skipped = skipped;
    // The file's record count covers skipped records as well as those of every scale. In the first
    // outcome sample, 3 skipped and 243,476 counted make 243,479.
    summary.file.records = skipped;
    for (const ScaleSummary& scale : scales) {
        summary.file.records += scale.total;
    }
    summary.scales = std::move(scales);
    return summary;
}

// NaN becomes null in JSON; the checks read it back as "not a number".
nlohmann::json toJson(const RankingSummary& summary) {
    // Levels are written in ranked order, not by number, so the checks can compare the order of
    // the drawing too. Starting from array() makes an empty ranking come out as [] and not as
    // null.
    nlohmann::json levels = nlohmann::json::array();
    for (const LevelSummary& level : summary.ranked) {
        levels.push_back({{"level", level.level},
                          {"records", level.records},
                          {"good", level.good},
                          {"exactLow", level.exactLow},
                          {"exactHigh", level.exactHigh},
                          {"hoeffdingHalfWidth", level.hoeffdingHalfWidth}});
    }
    return {{"kind", "ranking"},
            {"title", summary.title},
            {"field", summary.field},
            {"recordCount", summary.recordCount},
            {"halfWidth", summary.halfWidth},
            {"delta", summary.delta},
            {"files", summary.files.size()},
            {"ranked", levels}};
}

// Only the measured figures go out. Percentages, the ratio, standard errors and the suspect mark
// are left for the reader of the JSON to work out from the counts, fraction, trials and
// probability.
nlohmann::json toJson(const OutcomeSummary& summary) {
    nlohmann::json scales = nlohmann::json::array();
    for (const ScaleSummary& scale : summary.scales) {
        scales.push_back({{"scale", scale.scale},
                          {"total", scale.total},
                          {"good", scale.good},
                          {"bad", scale.bad},
                          {"id", scale.id},
                          {"fraction", scale.fraction},
                          {"trials", scale.trials},
                          {"exactProbability", scale.exactProbability}});
    }
    return {{"kind", "outcome"},
            {"path", summary.file.path},
            {"records", summary.file.records},
            {"skipped", summary.skipped},
            {"generator", generatorName(summary.generator.kind)},
            {"seed", summary.generator.seed},
            {"scales", scales}};
}

// 65,536 levels in a ranked order: shares falling from 1 to 0, every 10,000th level empty (and
// so, as in the exchange sort, those first).
std::vector<LevelSummary> manyLevels() {
    std::vector<LevelSummary> empty;
    std::vector<LevelSummary> filled;
    for (int value = 0; value < 65536; ++value) {
        // Picks 9999, 19999 and so on to 59999: six empty levels, which leaves 65,530 filled ones.
        if (value % 10000 == 9999) {
            empty.push_back(level(value, 0, 0));
        } else {
            // Only the level number of this entry is used later; its counts are placeholders until
            // the loop below replaces them.
            filled.push_back(level(value, 0, 0));
        }
    }
    std::vector<LevelSummary> ranked = empty;
    const std::int64_t records = 1000;
    // The levels share at most 1,001 Good counts: each count's interval is computed once, as
    // under emulation (a long double in software) the quantiles of all levels would take minutes.
    std::map<std::int64_t, LevelSummary> byGood;
    for (std::size_t i = 0; i < filled.size(); ++i) {
        // The first level gets all 1000 as Good and the last gets 0. The quotient is cut to a
        // whole number, so neighbours share a count and it never rises: positions 0 to 65 have
        // 1000, position 66 has 999.
        const auto good =
            static_cast<std::int64_t>(records - (records * static_cast<std::int64_t>(i)) /
                                                    static_cast<std::int64_t>(filled.size() - 1));
        auto known = byGood.find(good);
        if (known == byGood.end()) {
            known = byGood.emplace(good, level(0, good, records)).first;
        }
        // A copy, so that setting the level number leaves the stored entry fit for the next level
        // with the same count.
        LevelSummary summary = known->second;
        summary.level = filled[i].level;
        ranked.push_back(summary);
    }
    return ranked;
}

// A name with every byte value in it, the printable ones in order, then sequences that are not
// UTF-8: the chart must still be well-formed.
std::string everyByte() {
    std::string name = "bytes";
    // The counter is an int because an unsigned char would wrap to 0 after 255 and the loop would
    // not end. Byte 0 is kept as well, since a std::string does not stop at it.
    for (int byte = 0; byte < 256; ++byte) {
        name += static_cast<char>(byte);
    }
    // The space before "end" also closes the hex escape, which would otherwise take the letter e
    // as another digit.
    return name + "\xE2\x82 \xC0\xBC \xED\xA0\x80 end";
}

bool writeFile(const std::string& path, const std::string& text) {
    // Binary mode keeps line ends as they were written on every platform. If the file cannot be
    // opened, the write leaves the stream failed and the result is false.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

// Returns 2 for a wrong command line, 1 at the first file that cannot be written and 0 otherwise.
// samples.json is written last, after every chart and page it describes.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chart_samples OUTPUT_DIR\n");
        return 2;
    }
    const std::string directory = argv[1];
    std::error_code error;
    // The error code keeps this call from throwing. If the folder cannot be made, the first
    // chart's write fails and ends the run.
    std::filesystem::create_directories(directory, error);
    // Holds characters that have a meaning in XML, HTML or JSON. It serves as title, path, family
    // name and folder name, so each writer has to escape it in each of these places.
    const std::string awkward = "a<b&\"c'";

    // The page below takes the first four entries by position, so new samples belong after them.
    const std::vector<std::pair<std::string, RankingSummary>> rankings = {
        {"ranking_examples.svg",
         ranking("EM", "generation",
                 {level(3, 3, 3), level(1, 2, 3), level(2, 1, 3), level(0, 1, 3), level(4, 0, 3)})},
        {"ranking_empty_level.svg",
         ranking("HMeans", "balance", {level(2, 0, 0), level(0, 7, 9), level(1, 4, 9)})},
        {"ranking_two_levels.svg", ranking("KMeans", "initialisation",
                                           {level(1, 512345, 1000000), level(0, 487655, 1000000)})},
        {"ranking_awkward_title.svg",
         ranking(awkward, "balance", {level(0, 1, 2), level(1, 0, 2)})},
        {"ranking_few_records.svg",
         ranking("Few", "initialisation", {level(1, 1, 1), level(0, 0, 1)})},
        {"ranking_long_title.svg",
         ranking(std::string(40, 'x') + "/" + std::string(60, 'y') + "/my_test_comp_loss.txt, " +
                     std::string(80, 'z') + "/my_test_comp_loss.txt",
                 "generation", {level(4, 10, 20), level(3, 5, 20)})},
        {"ranking_widest_labels.svg",
         ranking("Widest", "generation",
                 {level(std::numeric_limits<std::int32_t>::min(), 999999999999999, 999999999999999),
                  level(std::numeric_limits<std::int32_t>::max(), 1, 999999999999999)})},
        {"ranking_every_byte.svg", ranking(everyByte(), "balance", {level(0, 1, 2)})},
        {"ranking_only_empty_levels.svg",
         ranking("Empty", "balance", {level(0, 0, 0), level(1, 0, 0), level(2, 0, 0)})},
        {"ranking_no_levels.svg", ranking("None", "balance", {})},
        {"ranking_many_levels.svg", ranking("Wide", "generation", manyLevels())},
        {"ranking_sixty_levels.svg", ranking("Sixty", "generation",
                                             [] {
                                                 std::vector<LevelSummary> levels;
                                                 for (int value = 0; value < 60; ++value) {
                                                     // Shares fall from 60/60 to 1/60, so the levels are
                                                     // already in ranked order.
                                                     levels.push_back(level(value, 60 - value, 60));
                                                 }
                                                 return levels;
                                             }())},
        {"ranking_sixty_one_levels.svg", ranking("SixtyOne", "generation",
                                                 [] {
                                                     std::vector<LevelSummary> levels;
                                                     for (int value = 0; value < 61; ++value) {
                                                         // Numbers run from 0 down to -60, which puts
                                                         // negative labels on the chart while the shares
                                                         // still fall.
                                                         levels.push_back(
                                                             level(-value, 61 - value, 61));
                                                     }
                                                     return levels;
                                                 }())},
    };
    // The first entry is used again in the page by its position. Between them the samples hold
    // scales without records, scales with only ties, and a measured fraction whose exact
    // probability is NaN.
    const std::vector<std::pair<std::string, OutcomeSummary>> outcomes = {
        {"outcome_loss.svg",
         outcome("my_test_comp_loss.txt",
                 {scale(2, 3, 1, 0, 0.0564202, 0.0573), scale(4, 1, 2, 1, 0.5817121, 0.6543),
                  scale(8, 0, 0, 0, notANumber, notANumber), scale(16, 0, 0, 5, 1, 1),
                  scale(32, 123456, 120000, 7, 0.0019455, notANumber)},
                 3)},
        {"outcome_widest_labels.svg",
         outcome(std::string(200, 'p') + ".txt",
                 {scale(2, 999999999999999, 999999999999999, 999999999999999, 0.123456789,
                        0.000123456789),
                  scale(4, 1, 0, 0, 1, 1), scale(8, 0, 1, 0, 0, 0), scale(16, 0, 0, 1, 1, 1),
                  scale(32, 0, 0, 0, notANumber, notANumber)})},
        {"outcome_awkward_path.svg",
         outcome("dir/" + awkward + ".txt",
                 {scale(2, 1, 0, 0, 0.33, 0.333), scale(4, 0, 1, 0, 1, 1),
                  scale(8, 0, 0, 0, notANumber, notANumber),
                  scale(16, 0, 0, 0, notANumber, notANumber), scale(32, 2, 2, 2, 0.5, 0.5)})},
    };

    nlohmann::json manifest;
    for (const auto& [name, summary] : rankings) {
        // The chart is drawn in memory first, so its file is opened only once the whole text
        // exists.
        std::ostringstream svg;
        writeRankingChart(svg, summary);
        if (!writeFile(directory + "/" + name, svg.str())) {
            std::perror(name.c_str());
            return 1;
        }
        manifest["charts"][name] = toJson(summary);
        // By default dump() throws on a string that is not UTF-8, so this title has to be replaced
        // before samples.json is written.
        if (summary.title == everyByte()) {
            // JSON holds no such name; the check looks for the printable bytes instead.
            manifest["charts"][name]["title"] = "";
            manifest["charts"][name]["everyByte"] = true;
        }
    }
    for (const auto& [name, summary] : outcomes) {
        std::ostringstream svg;
        writeOutcomeChart(svg, summary);
        if (!writeFile(directory + "/" + name, svg.str())) {
            std::perror(name.c_str());
            return 1;
        }
        manifest["charts"][name] = toJson(summary);
    }

    // The page: one complete family, one with a failed section and an awkward name, one that
    // lacks two files, an outcome test and a failed one. The same page is written twice: with the
    // time it was made and without.
    using State = FamilyFile::State;
    FolderReport report;
    report.folderName = awkward;
    FamilyReport em{"EM", {}, {}};
    for (const char* suffix : {"2", "5", "25", "50"}) {
        em.files.push_back(
            {std::string("EM") + suffix + "/my_test_comp_loss.txt", State::read, 3, {}});
    }
    // The samples are borrowed as they stand, so the balance section of family EM carries the
    // title HMeans. The section's field must still match the field inside its ranking.
    em.rankings.push_back({"generation", rankings[0].second, {}});
    em.rankings.push_back({"balance", rankings[1].second, {}});
    em.rankings.push_back({"initialisation", rankings[2].second, {}});
    FamilyReport odd{awkward, {}, {}};
    const SectionFailure scaleFailure{awkward + "50/my_test_comp_loss.txt", 3,
                                      "unexpected scale value 3 (expected 2, 4, 8, 16 or 32)"};
    const SectionFailure levelFailure{awkward + "5/my_test_comp_loss.txt", 7,
                                      "initialisation value 2 is outside the levels 0 to 1"};
    // One failure object serves both the file and the section it spoils, so the two tell the same
    // story. A level out of range leaves its file in state read with all 8 records and costs one
    // section; the bad scale value marks its file as failed.
    odd.files = {{awkward + "2/my_test_comp_loss.txt", State::read, 4, {}},
                 {awkward + "5/my_test_comp_loss.txt", State::read, 8, {levelFailure}},
                 {awkward + "25/my_test_comp_loss.txt", State::read, 0, {}},
                 {awkward + "50/my_test_comp_loss.txt", State::failed, 0, {scaleFailure}}};
    odd.rankings.push_back({"generation", std::nullopt, scaleFailure});
    odd.rankings.push_back({"balance", rankings[3].second, {}});
    odd.rankings.push_back({"initialisation", std::nullopt, levelFailure});
    FamilyReport part{"Part", {}, {}};
    part.files = {{"Part2/my_test_comp_loss.txt", State::read, 10, {}},
                  {"Part5/my_test_comp_loss.txt", State::missing, 0, {}},
                  {"Part25/my_test_comp_loss.txt",
                   State::failed,
                   0,
                   {{"Part25/my_test_comp_loss.txt", 0, "cannot open: <No such file> & \"gone\""}}},
                  {"Part50/my_test_comp_loss.txt", State::missing, 0, {}}};
    FamilyReport late{"Late", {}, {}};
    late.files = {{"Late2/my_test_comp_loss.txt",
                   State::failed,
                   0,
                   {{"Late2/my_test_comp_loss.txt", 1, "record cut off"}}},
                  {"Late5/my_test_comp_loss.txt", State::notRead, 0, {}},
                  {"Late25/my_test_comp_loss.txt", State::notRead, 0, {}},
                  {"Late50/my_test_comp_loss.txt", State::notRead, 0, {}}};
    // All three sections repeat the failure of the first file, the only one of this family that
    // was opened.
    for (const char* field : {"generation", "balance", "initialisation"}) {
        late.rankings.push_back({field, std::nullopt, late.files[0].failures[0]});
    }
    // The families are copied here, so a later change to em, odd, part or late would not reach the
    // report.
    report.families = {em, odd, part, late};
    report.outcomes.push_back({"my_test_comp_loss.txt", outcomes[0].second, {}});
    report.outcomes.push_back(
        {"my_test_comp_max_loss.txt",
         std::nullopt,
         {"my_test_comp_max_loss.txt", 1, "expected \"=>\" after initialisation, found \"->\""}});
    // These counts stand apart from those in the families' lists: EM2 has 4 records here and 3
    // there.
    report.files = {{"EM2/my_test_comp_loss.txt", 4},
                    {"EM5/my_test_comp_loss.txt", 3},
                    {awkward + "5/my_test_comp_loss.txt", 8},
                    {"my_test_comp_loss.txt", 4}};
    for (const bool made : {false, true}) {
        report.madeAt = made ? "2026-01-31 12:00:00 UTC" : "";
        report.seconds = made ? 1.25 : notANumber;
        std::ostringstream html;
        writeFolderReportHtml(html, report);
        const std::string name = made ? "report_made.html" : "report.html";
        if (!writeFile(directory + "/" + name, html.str())) {
            std::perror(name.c_str());
            return 1;
        }
    }

    nlohmann::json page;
    page["folderName"] = report.folderName;
    for (const FamilyReport& family : report.families) {
        nlohmann::json sections = nlohmann::json::array();
        for (const RankingSection& section : family.rankings) {
            // Each section has either "ranking" or "failure", and the key tells which. Both
            // branches name nlohmann::json because a bare braced list cannot stand in a
            // conditional expression.
            sections.push_back(section.ranking
                                   ? nlohmann::json{{"field", section.field},
                                                    {"ranking", toJson(*section.ranking)}}
                                   : nlohmann::json{{"field", section.field},
                                                    {"failure", describeFailure(section.failure)}});
        }
        nlohmann::json files = nlohmann::json::array();
        for (const FamilyFile& file : family.files) {
            nlohmann::json failures = nlohmann::json::array();
            for (const SectionFailure& failure : file.failures) {
                failures.push_back({{"line", failure.line}, {"what", failure.what}});
            }
            // Indexed by the number of the enumerator, so the order must follow FamilyFile::State,
            // and a new state needs a name here.
            const char* states[] = {"read", "failed", "missing", "not read"};
            files.push_back({{"path", file.path},
                             {"state", states[static_cast<int>(file.state)]},
                             {"records", file.records},
                             {"failures", failures}});
        }
        // The first push_back turns the absent key into an array; a report without families would
        // have no such key.
        page["families"].push_back(
            {{"name", family.name}, {"sections", sections}, {"files", files}});
    }
    for (const OutcomeSection& section : report.outcomes) {
        page["outcomes"].push_back(
            section.outcome
                ? nlohmann::json{{"path", section.path}, {"outcome", toJson(*section.outcome)}}
                : nlohmann::json{{"path", section.path},
                                 {"failure", describeFailure(section.failure)}});
    }
    for (const FileRead& file : report.files) {
        page["files"].push_back({{"path", file.path}, {"records", file.records}});
    }
    // Stores a copy, so the time and duration added next appear only under report_made.html.
    manifest["pages"]["report.html"] = page;
    // Both values must equal those given to the report in the loop above, since they are written
    // out a second time here.
    page["madeAt"] = "2026-01-31 12:00:00 UTC";
    page["seconds"] = 1.25;
    manifest["pages"]["report_made.html"] = page;

    if (!writeFile(directory + "/samples.json", manifest.dump() + "\n")) {
        std::perror("samples.json");
        return 1;
    }
    return 0;
}
