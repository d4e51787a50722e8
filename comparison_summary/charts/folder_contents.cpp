#include "folder_contents.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Present in any form (a directory or a dangling link included): it is the reading of it that
// says what is wrong with it.
bool present(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::string joined(const std::string& directory, const std::string& name) {
    return (fs::path(directory) / name).string();
}

}  // namespace

FolderContents findFolderContents(const std::string& directory) {
    FolderContents contents;
    // Every family has a NAME2 entry, so the candidates are the names of the entries ending in 2.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(directory.empty() ? fs::path(".") : fs::path(directory))) {
        const std::string entryName = entry.path().filename().string();
        if (entryName.size() > 1 && entryName.back() == '2') {
            names.push_back(entryName.substr(0, entryName.size() - 1));
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Family family{name, {}};
        for (const char* suffix : familySuffixes) {
            family.paths.push_back(
                (fs::path(directory) / (name + suffix) / familyFileName).string());
        }
        if (std::all_of(family.paths.begin(), family.paths.end(),
                        [](const std::string& path) { return present(path); })) {
            contents.families.push_back(std::move(family));
        }
    }
    for (const char* fileName : outcomeFileNames) {
        const std::string path = joined(directory, fileName);
        if (present(path)) {
            contents.outcomeFiles.push_back(path);
        }
    }
    return contents;
}
