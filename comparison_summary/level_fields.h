// The integer fields a ranking can rank, by name, with the levels each takes unless told: shared
// by the command line and the Python module, so that both rank the same fields the same way.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "level_tally.h"

// The field called `name` (param1 ... initialisation), with its usual level count: 5 for
// generation, 3 for balance, 2 for initialisation, 0 for a field whose count must be given.
// None for any other name.
std::optional<LevelField> levelFieldNamed(const std::string& name);

// The names of the fields levelFieldNamed() knows, in record order, for messages.
std::vector<std::string> levelFieldNames();

// Sets the levels of `level` from `text`: a count from 1 to maxLevelCount, "auto" (0 to the
// largest level seen) or "seen" (the values that occur). False, changing nothing, for any other
// text.
bool readLevelCount(const std::string& text, LevelField& level);
