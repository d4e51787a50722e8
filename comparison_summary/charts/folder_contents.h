// What a results folder holds for its report: its families and its outcome files.
//
// A family is every (non-empty) NAME for which NAME2, NAME5, NAME25 and NAME50 each hold
// my_test_comp_loss.txt (the four runs of one method that the level-ranking programs read
// together). A folder of that form that holds the file but belongs to no such family is part of a
// family that lacks some of its four: that family is found too, so that the page can say what it
// lacks (a run that has not finished, say). The outcome files are my_test_comp_loss.txt and
// my_test_comp_max_loss.txt in the folder itself.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* familyFileName = "my_test_comp_loss.txt";
inline constexpr const char* familySuffixes[4] = {"2", "5", "25", "50"};
inline constexpr const char* outcomeFileNames[2] = {"my_test_comp_loss.txt",
                                                    "my_test_comp_max_loss.txt"};

struct Family {
    std::string name;
    // DIR/NAME2/my_test_comp_loss.txt, then 5, 25, 50: the order in which the programs read them.
    std::vector<std::string> paths;
    // Whether each is there; all four for a complete family.
    std::vector<bool> present;
    bool complete() const {
        for (bool there : present) {
            if (!there) {
                return false;
            }
        }
        return true;
    }
};

struct FolderContents {
    std::vector<Family> families;           // complete or not, by name, in byte order
    std::vector<std::string> outcomeFiles;  // those of outcomeFileNames present, in that order
    bool empty() const { return families.empty() && outcomeFiles.empty(); }
};

// Looks through `directory` (not below its immediate subfolders). Paths are `directory` joined
// with the names as found, so that they read as the user gave the folder. A file that is present
// counts even if it cannot be read: reading it is where that failure belongs, in its own section.
// An empty `directory` is the working directory, and the paths are then the names alone, as the
// fixed programs name their files. Throws std::filesystem::filesystem_error if `directory`
// itself cannot be listed.
FolderContents findFolderContents(const std::string& directory);
