// The names of a run's inputs: the four files of a family, and the title of a list of files.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The four files of a family, as the fixed programs name them: NAME2/ to NAME50/
// my_test_comp_loss.txt, under `root`, or relative to the working directory for an empty root.
inline std::vector<std::string> familyPaths(const std::string& root, const std::string& family) {
    std::vector<std::string> paths;
    const std::string prefix = root.empty() || root.back() == '/' ? root : root + "/";
    for (const char* size : {"2", "5", "25", "50"}) {
        paths.push_back(prefix + family + size + "/my_test_comp_loss.txt");
    }
    return paths;
}

// Adds a family's four files to `inputs`, and their indexes to `familyMarks`: a family's files may
// be read compressed, a file named on the command line is read as named.
inline void addFamilyPaths(const std::string& root, const std::string& family,
                           std::vector<std::string>& inputs,
                           std::vector<std::size_t>& familyMarks) {
    for (std::string& path : familyPaths(root, family)) {
        familyMarks.push_back(inputs.size());
        inputs.push_back(std::move(path));
    }
}

// The title of a ranking of files given by name: their paths joined by ", ".
inline std::string joinedPaths(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
        text += (text.empty() ? "" : ", ") + path;
    }
    return text;
}
