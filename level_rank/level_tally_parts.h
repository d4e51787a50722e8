// The level tallies with the files read at the same time, large ones in parts (read_in_parts.h):
// each result, failure and notices included, is exactly what the sequential tally gives.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "file_parts.h"
#include "level_tally.h"

// tallyLevelFields() over `parts` of the files with up to `jobs` threads. The notice of each file
// is printed once the files before it are read, so that the notices are those of one sequential
// read, up to and including the file that fails.
std::vector<FieldTally> tallyLevelFieldsInParts(const std::vector<std::string>& paths,
                                                const std::vector<LevelField>& levels,
                                                std::FILE* notices, OpenInput open,
                                                const std::vector<FilePart>& parts, int jobs);

// tallyLevels() in the same way.
std::optional<InputFailure> tallyLevelsInParts(const std::vector<std::string>& paths,
                                               const LevelField& level, std::FILE* notices,
                                               OpenInput open, const std::vector<FilePart>& parts,
                                               int jobs, LevelTally& tally);
