/*
 * Lists a folder once and sorts its entries into families in two passes. The first finds complete
 * families and claims their subfolders; the second lets each unclaimed subfolder that holds the
 * file name an incomplete family. The order matters, since a name such as EM25 can be read in two
 * ways and a complete family has the first say. A map keyed by name keeps one entry per family and
 * yields them in byte order.
 */
#include "folder_contents.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "compressed_input.h"

namespace fs = std::filesystem;

namespace {

std::string joined(const std::string& directory, const std::string& name) {
    return (fs::path(directory) / name).string();
}

}  // namespace

FolderContents findFolderContents(const std::string& directory) {
    FolderContents contents;
    std::vector<std::string> entries;
    // An empty path cannot be listed, so "." stands in for the listing only; the paths built below
    // still start from `directory` and gain no "./".
    for (const fs::directory_entry& entry :
         fs::directory_iterator(directory.empty() ? fs::path(".") : fs::path(directory))) {
        entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    const auto familyOf = [&](const std::string& name) {
        // paths and present grow in step, in the order of familySuffixes. A missing file keeps its
        // plain path, so index i always speaks of the same suffix in both.
        Family family{name, {}, {}};
        for (const char* suffix : familySuffixes) {
            const std::string plain =
                (fs::path(directory) / (name + suffix) / familyFileName).string();
            const std::optional<std::string> found = foundForm(plain);
            family.paths.push_back(found.value_or(plain));
            family.present.push_back(found.has_value());
        }
        return family;
    };
    // Every family has a NAME2 entry, so the candidates for a complete one are the names of the
    // entries ending in 2.
    std::map<std::string, Family> families;
    std::set<std::string> claimed;
    for (const std::string& entry : entries) {
        // The length test rules out an entry named just "2", which would give a family without a
        // name.
        if (entry.size() > 1 && entry.back() == '2') {
            Family family = familyOf(entry.substr(0, entry.size() - 1));
            if (family.complete()) {
                for (const char* suffix : familySuffixes) {
                    claimed.insert(family.name + suffix);
                }
                families.emplace(family.name, std::move(family));
            }
        }
    }
    // The rest of the folders that hold the file, each taken by its longest suffix (EM25 is EM's
    // 25, not EM2's 5), name the families that lack a file.
    for (const std::string& entry : entries) {
        // With EM22, EM25, EM225 and EM250 all holding the file, family EM2 is complete and claims
        // EM25, which would otherwise add a family EM that lacks its other files.
        if (claimed.count(entry) > 0 ||
            !foundForm(joined(joined(directory, entry), familyFileName))) {
            continue;
        }
        for (const char* suffix : {"25", "50", "2", "5"}) {
            const std::size_t length = std::strlen(suffix);
            // The name left over must not be empty: a folder "25" fails here for suffix "25", then
            // matches "5" and names family "2".
            if (entry.size() > length &&
                entry.compare(entry.size() - length, length, suffix) == 0) {
                const std::string name = entry.substr(0, entry.size() - length);
                // emplace leaves an existing entry alone, so a second leftover folder of the same
                // family changes nothing.
                families.emplace(name, familyOf(name));
                break;
            }
        }
    }
    for (auto& named : families) {
        contents.families.push_back(std::move(named.second));
    }
    for (const char* fileName : outcomeFileNames) {
        if (const std::optional<std::string> path = foundForm(joined(directory, fileName))) {
            contents.outcomeFiles.push_back(*path);
        }
    }
    return contents;
}
