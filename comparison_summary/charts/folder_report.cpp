#include "folder_report.h"

#include "quoted_path.h"

std::string describeFailure(const SectionFailure& failure) {
    std::string text = quotedPath(failure.path);
    if (failure.line > 0) {
        text += ":" + std::to_string(failure.line);
    }
    return text + ": " + failure.what;
}
