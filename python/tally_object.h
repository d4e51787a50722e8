// comparison_summary.Tally: the tallies of comparison files, in order, each path once; what one
// reading of the files knows, from which every ranking and outcome test of them is computed.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "summary.h"
#include "tally_document.h"

class TallyObject {
  public:
    // Reads the files at `paths`, in order, with up to `jobs` threads.
    // A file that fails to read is tallied up to its failure, which the summaries then meet.
    static TallyObject ofFiles(const std::vector<std::string>& paths, int jobs);
    // The tallies of a document in the command's tally format; a ValueError where it is not one.
    static TallyObject fromJson(const std::string& text);

    std::string toJson() const;
    // The files of this tally, then those of `other` not in it; a path in both with different
    // tallies is a ValueError.
    TallyObject merged(const TallyObject& other) const;
    std::vector<std::string> paths() const;
    bool operator==(const TallyObject& other) const;

    // The ranking of `field` over the files, in their order, as `comparison_summary rank` gives
    // it; `levels` is a count, "auto", or None for the field's usual count.
    pybind11::object rank(const std::string& field, const pybind11::object& levels) const;
    // The outcome test of the file at `path`, as `comparison_summary outcome --trials T` gives it
    // with the generator's --generator and --seed; `trials` from 1, as the caller checked.
    pybind11::object outcome(const std::string& path, int trials, const Generator& generator) const;

  private:
    TallySet files_;
};
