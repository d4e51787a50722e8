// Tallies comparison files: one reading of a file fills every field asked for.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "file_parts.h"
#include "file_tally.h"
#include "input_failure.h"
#include "level_tally.h"
#include "stop_request.h"

// What a run needs of each file: the integer fields to tally, and the rankings it makes of them.
// A ranking needs a file only up to its first record that stops it (a scale value not one of the
// five, a level it does not allow); once every ranking has met one, the reading of the file ends
// there, as the fixed programs' reading ends, and its tally is cut short. With no rankings every
// file is read to its end or its failure.
struct TallyNeeds {
    FieldSet fields = 0;
    std::vector<LevelField> rankings;
    // Where given, a request from another thread that ends every reading at its next fill of the
    // buffer, as a read error: the tallies are then of no use, and the caller drops them.
    const StopRequest* stop = nullptr;
};

// Reads the file at `path` (opened by `open`) and tallies the fields `needs` names. The identity
// is left to the caller: a part of a file has none of its own.
FileTally tallyFile(const std::string& path, const TallyNeeds& needs, const OpenInput& open);

// Adds the tally of the part that follows the records of `into` in the same file; the part's lines
// count from 1 at its start, `lineBase` moves them to the file's. Returns false, changing nothing,
// where the part held too many values of a field to be added exactly: its values not held could
// be among those the file holds. The file must then be read in order.
bool appendPart(FileTally& into, const FileTally& part, long lineBase);

// How a run follows the reading of its inputs, in their order, whichever way they are read:
// `reached(i)` as input i is about to be read (before it is opened), `tallied(i, tally)` once its
// tally is complete. `tallied` returns false where the run needs no more input.
struct TallyProgress {
    std::function<void(std::size_t)> reached = [](std::size_t) {};
    std::function<bool(std::size_t, const FileTally&)> tallied = [](std::size_t, const FileTally&) {
        return true;
    };
};

// Tallies the files in order, each closed before the next is opened, with their identities.
// Returns as many tallies as were reached.
std::vector<FileTally> tallyFiles(const std::vector<std::string>& paths, const TallyNeeds& needs,
                                  const OpenInput& open, const TallyProgress& progress);

// The same with the files read at the same time, large ones in `parts`, with up to `jobs`
// threads: the tallies and the calls of `progress` are those of tallyFiles().
std::vector<FileTally> tallyFilesInParts(const std::vector<std::string>& paths,
                                         const TallyNeeds& needs, const OpenInput& open,
                                         const std::vector<FilePart>& parts, int jobs,
                                         const TallyProgress& progress);
