/*
 * Turns failures and missing files into plain text for the page. Paths pass through quotedPath()
 * here, but markup is left as it is, so the caller has to escape the result.
 */
#include "folder_report.h"

#include <string>
#include <vector>

#include "quoted_path.h"

std::string describeFailure(const SectionFailure& failure) {
    std::string text = quotedPath(failure.path);
    if (failure.line > 0) {
        text += ":" + std::to_string(failure.line);
    }
    return text + ": " + failure.what;
}

std::string lackingText(const std::vector<const FamilyReport*>& families) {
    std::vector<std::string> names;
    for (const FamilyReport* family : families) {
        for (const FamilyFile& file : family->files) {
            if (file.state == FamilyFile::State::missing) {
                names.push_back(quotedPath(file.path));
            }
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before each name but the first: a, b, c give "a, b and c", and two
        // names give "a and b".
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}
