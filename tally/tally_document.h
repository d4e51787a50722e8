// The tally document: the tallies of files as one JSON document (docs/tally-format.md), written
// by `comparison_summary tally` and read back by --from.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_tally.h"

inline constexpr const char* tallyFormatName = "comparison-tally";
inline constexpr int tallyFormatVersion = 1;

// Tallies of files, each path once, in the order they were added.
class TallySet {
  public:
    // Adds `file` unless a tally of its path is held already: the same tally is kept once, a
    // different one is a conflict, returned as a failure naming the path.
    std::optional<InputFailure> add(FileTally file);
    // The tally of `path`, or null.
    const FileTally* find(const std::string& path) const;
    const std::vector<FileTally>& files() const { return files_; }

  private:
    std::vector<FileTally> files_;
    std::unordered_map<std::string, std::size_t> index_;
};

// The document of `files`, in their order. Each must hold all seven fields.
std::string tallyDocument(const std::vector<FileTally>& files);

// Reads a document's tallies into `tallies`; returns what is wrong with it, if anything: a
// document that is not a tally, or a second tally of a path that differs from the one held.
std::optional<InputFailure> readTallyDocument(const std::string& name, const std::string& text,
                                              TallySet& tallies);
