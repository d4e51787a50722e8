// comparison_summary._native: what the package comparison_summary offers, defined in C++ on the
// project's reader and tallies (the package's __init__.py takes its names from here).
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comparison_record.h"
#include "file_error.h"
#include "jobs_argument.h"
#include "python_text.h"
#include "record_columns.h"
#include "tally_object.h"
#include "whole_number_argument.h"

namespace py = pybind11;

namespace {

constexpr const char* moduleDoc =
    "The records of comparison files in numpy, their rankings and outcome tests in pandas.\n"
    "\n"
    "read_records() and iter_records() read a file's records with comparison_summary's own\n"
    "reader: the values fscanf reads, bit for bit, int32 for the seven integers and float32\n"
    "for the three reals. tally() reads files once into a Tally, from which Tally.rank() and\n"
    "Tally.outcome() give the figures of `comparison_summary rank` and `outcome`; tallies add\n"
    "up with +, pickle, and speak the command's tally format (to_json, from_json).";

// The names and their order are written out by hand here, while chooseFields() takes them from
// recordFields: a change to that table has to be repeated in this text. chooseFields() also
// refuses an empty list or a field named twice with ValueError, and a lone str with TypeError.
constexpr const char* readRecordsDoc =
    "read_records(path, *, fields=None, jobs=None) -> dict[str, numpy.ndarray]\n"
    "\n"
    "Reads every record of the comparison file at `path` (str, bytes or os.PathLike).\n"
    "\n"
    "Returns a dict of one-dimensional numpy arrays, one per field asked for, in the order\n"
    "asked: `fields` is a list of names among param1, param2, generation, balance, scale,\n"
    "param6, initialisation (int32) and firstLoss, secondLoss, thirdValue (float32); None\n"
    "asks for all ten, in that order. The values are those fscanf reads with the record\n"
    "format, bit for bit. Every field of every record is checked, also those not asked for.\n"
    "A large file is read in parts by up to `jobs` threads at the same time (None: one per\n"
    "core), with the same values and failures as a reading in order.\n"
    "\n"
    "Raises ComparisonFileError where the file cannot be opened or read, or holds text that\n"
    "is not a record; ValueError for an unknown field.";

// The two outcomes of Ctrl-C come from RecordChunks::next(): for a regular file the columns stay
// and the next call fills them up, while for a pipe or standard input they are dropped and the
// stop stays requested, which each later call tests before it reads.
constexpr const char* iterRecordsDoc =
    "iter_records(path, *, fields=None, chunk_records=1_000_000) -> Iterator[dict[str, ndarray]]\n"
    "\n"
    "The records of the file at `path` as read_records() gives them, chunk by chunk: each\n"
    "item is a dict of arrays of `chunk_records` records (the last one of the rest), so\n"
    "that a file of any size is read in the memory of one chunk. A file without records\n"
    "yields nothing. Where the file fails, the chunk that holds the failure raises\n"
    "ComparisonFileError instead of being yielded; the chunks before it were whole.\n"
    "Ctrl-C cuts a chunk of a regular file short, and the next call completes it; it ends\n"
    "the reading of a pipe or standard input, and each later call raises ComparisonFileError.";

constexpr const char* tallyDoc =
    "tally(paths, *, jobs=None) -> Tally\n"
    "\n"
    "Reads the comparison files at `paths` (a list, or one path), in order, into a Tally:\n"
    "every value of the seven integer fields with its records, Good and Bad counts, as\n"
    "`comparison_summary tally` does. Up to `jobs` threads read the files and parts of\n"
    "large files at the same time (None: one per core); the tally is the same whatever the\n"
    "count. A file that fails to read is tallied up to its failure, which the rankings and\n"
    "outcome tests of it then raise as ComparisonFileError.";

constexpr const char* tallyClassDoc =
    "The tallies of comparison files, in order, each path once.\n"
    "\n"
    "a + b holds the files of a, then those of b not in a, as `comparison_summary tally\n"
    "--from A --from B` merges them; a path in both with different tallies is a ValueError.\n"
    "A Tally pickles (as its to_json() document), so it travels between processes.";

constexpr const char* rankDoc =
    "rank(field, levels=None) -> pandas.DataFrame\n"
    "\n"
    "The ranking of `field`'s levels over the tally's files, in their order, as\n"
    "`comparison_summary rank --field FIELD --levels LEVELS FILE...` gives it: one row per\n"
    "level in ranked order, with the columns position, level, records, good, share,\n"
    "hoeffding_half_width, exact_low and exact_high (NaN for a level without records).\n"
    "DataFrame.attrs holds title, field, records, half_width, delta and files (a list of\n"
    "{'path', 'records'}).\n"
    "\n"
    "`levels` is a count from 1 to 65536, 'auto' (0 to the largest level seen), 'seen' (the\n"
    "values that occur), or None for the field's usual count (5 for generation, 3 for\n"
    "balance, 2 for initialisation).\n"
    "Raises ComparisonFileError where the command would stop: a file that failed, a scale\n"
    "value other than 2, 4, 8, 16, 32, a level out of range.";

// The defaults in this signature repeat those bound with py::arg below. Generated signatures are
// switched off, so nothing else shows a default that was changed in one place only.
constexpr const char* outcomeDoc =
    "outcome(path, trials=514, *, generator='rand', seed=None) -> pandas.DataFrame\n"
    "\n"
    "The outcome test of the file at `path`, as `comparison_summary outcome --trials TRIALS\n"
    "[--generator G --seed S] PATH` gives it: one row per scale value (2, 4, 8, 16, 32) with\n"
    "the scale columns of the command's CSV (scale, total, good, bad, id, the percentages,\n"
    "observed_ratio, fraction, trials, exact_probability, standard_error, ...).\n"
    "DataFrame.attrs holds the file's own columns: path, records, skipped, generator, seed.\n"
    "`generator` is 'rand' (the fixed programs' never-seeded rand()) or 'mt19937', whose\n"
    "`seed` (default 1) only it takes.\n"
    "Raises KeyError for a path the tally does not hold, ComparisonFileError where the file\n"
    "failed.";

// A list of paths, or one path on its own.
std::vector<std::string> pathsArgument(const py::object& paths) {
    // PathLike's isinstance test holds for any object whose class has __fspath__, so pathlib.Path
    // and a caller's own path classes pass without inheriting from it.
    const py::object pathLike = py::module_::import("os").attr("PathLike");
    // Tested before the loop because str and bytes are iterable themselves: 'ab' would otherwise
    // be taken as the two files 'a' and 'b'.
    if (py::isinstance<py::str>(paths) || py::isinstance<py::bytes>(paths) ||
        py::isinstance(paths, pathLike)) {
        return {pathArgument(paths)};
    }
    std::vector<std::string> list;
    // Any iterable will do, a generator or tuple too. Order and repeated paths are kept, an empty
    // one gives an empty list, and the first item that is no path ends the call with its
    // exception.
    for (const py::handle path : paths) {
        list.push_back(pathArgument(path));
    }
    return list;
}

// The generator of outcome(), as the command's --generator and --seed.
Generator generatorOf(const std::string& name, const py::object& seed) {
    // The name 'rand' assigns nothing below, so Generator's default kind has to be the one that
    // stands for rand().
    Generator generator;
    if (name == "mt19937") {
        generator.kind = GeneratorKind::mt19937;
    } else if (name != "rand") {
        throw py::value_error("generator: unknown generator '" + name + "' (rand or mt19937)");
    }
    // The test is for None, not for zero: seed=0 with 'rand' is refused like any other seed.
    // Without a seed, Generator's own default stays.
    if (!seed.is_none()) {
        if (generator.kind != GeneratorKind::mt19937) {
            throw py::value_error("seed is for generator='mt19937': rand() is never seeded");
        }
        // The range is checked before the cast, which would otherwise turn 4294967296 into seed 0
        // without a word.
        generator.seed = static_cast<std::uint32_t>(
            wholeNumberArgument(seed, "seed", 0, std::numeric_limits<std::uint32_t>::max(),
                                "a seed from 0 to 4294967295"));
    }
    return generator;
}

// Goes through osText() because pybind11's own conversion of std::string expects UTF-8 and would
// raise on a path with other bytes. It makes Python objects, so the caller must hold the
// interpreter.
std::vector<py::str> pathTexts(const std::vector<std::string>& paths) {
    std::vector<py::str> texts;
    for (const std::string& path : paths) {
        texts.push_back(osText(path));
    }
    return texts;
}

}  // namespace

// The body runs when Python imports the module, and the name _native has to match the extension
// file's, since the import looks for an initialisation function made from it.
PYBIND11_MODULE(_native, module) {
    // The reader would end the interpreter at its first file; a notebook's kernel with it.
    if (!readerChoiceRefusal().empty()) {
        // Thrown before anything is bound, so the import fails with the refusal as its message and
        // the process lives on.
        throw py::import_error(readerChoiceRefusal());
    }
    module.doc() = moduleDoc;
    // Each docstring opens with its signature in Python's terms, which the stub gives in full.
    py::options options;
    // The setting lasts as long as the options object, which therefore stays in scope until the
    // last function is bound.
    options.disable_function_signatures();
    // ComparisonFileFailure does not derive from std::exception, so without this translator
    // pybind11 would report it as an unknown exception and lose the path and line.
    defineFileError(module);

    module.def(
        "read_records",
        [](const py::object& path, const py::object& fields, const py::object& jobs) {
            // The arguments arrive as plain Python objects, so that these helpers check them and
            // word the errors, not pybind11's casters. All three are converted before the reading
            // starts.
            return readRecords(pathArgument(path), chooseFields(fields), jobsOrCores(jobs));
        },
        py::arg("path"), py::kw_only(), py::arg("fields") = py::none(),
        py::arg("jobs") = py::none(), readRecordsDoc);

    // No constructor is bound, so Python gets one only from iter_records(). __iter__ gives the
    // object itself: a second loop over it goes on where the first one stopped.
    py::class_<RecordChunks>(module, "RecordChunks",
                             "The iterator of iter_records(): dicts of arrays, chunk by chunk.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &RecordChunks::next);

    module.def(
        "iter_records",
        [](const py::object& path, const py::object& fields, const py::object& chunkRecords) {
            // A chunk of 0 records would make next() find nothing and end the iteration as if the
            // file were empty. The largest value is the one fill() takes as no limit, so the whole
            // file comes as one chunk.
            const std::int64_t records = wholeNumberArgument(
                chunkRecords, "chunk_records", 1, std::numeric_limits<std::int64_t>::max(),
                "a number of records from 1 up");
            // The constructor opens the file, and on a pipe waits for its first bytes, before
            // iter_records() returns; records are read by __next__. With the default size,
            // 2,500,000 records come as chunks of 1,000,000, 1,000,000 and 500,000, and the fourth
            // call raises StopIteration. The object holds a mutex and cannot be moved, hence the
            // pointer, which pybind11 takes over.
            return std::make_unique<RecordChunks>(pathArgument(path), chooseFields(fields),
                                                  records);
        },
        py::arg("path"), py::kw_only(), py::arg("fields") = py::none(),
        py::arg("chunk_records") = 1'000'000, iterRecordsDoc);

    py::class_<TallyObject> tally(module, "Tally", tallyClassDoc);
    // No constructor is bound here either: a Tally comes from tally(), from_json(), + or a pickle.
    // Binding == without a __hash__ makes the class unhashable, so a Tally cannot be a dict key,
    // and __len__ makes one without files false in a condition.
    tally
        .def_static(
            "from_json", [](const std::string& text) { return TallyObject::fromJson(text); },
            py::arg("text"),
            "from_json(text) -> Tally\n\nThe tallies of a document in the tally format of\n"
            "`comparison_summary tally` (docs/tally-format.md). ValueError where it is not one.")
        .def("to_json", &TallyObject::toJson,
             "to_json() -> str\n\nThe tallies as the JSON document `comparison_summary tally`\n"
             "writes, which `--from` reads back.")
        .def("__add__", &TallyObject::merged, py::arg("other"))
        .def(py::self == py::self)
        .def("__len__", [](const TallyObject& t) { return t.paths().size(); })
        .def_property_readonly(
            "paths", [](const TallyObject& t) { return pathTexts(t.paths()); },
            "The paths of the files tallied, in order, as given.")
        .def("__repr__",
             [](const TallyObject& t) {
                 return "<comparison_summary.Tally of " + std::to_string(t.paths().size()) +
                        " file(s)>";
             })
        .def("rank", &TallyObject::rank, py::arg("field"), py::arg("levels") = py::none(), rankDoc)
        .def(
            "outcome",
            [](const TallyObject& t, const py::object& path, const py::object& trials,
               const std::string& generator, const py::object& seed) {
                // The upper bound is that of int, so the cast keeps the value: trials=3000000000
                // is refused, not wrapped to a negative count.
                const int count = static_cast<int>(
                    wholeNumberArgument(trials, "trials", 1, std::numeric_limits<int>::max(),
                                        "a number of configurations from 1 to 2147483647"));
                // The path takes the same conversion as in tally(), so a str and a pathlib.Path of
                // the same spelling are looked up as the same bytes.
                return t.outcome(pathArgument(path), count, generatorOf(generator, seed));
            },
            py::arg("path"), py::arg("trials") = 514, py::kw_only(), py::arg("generator") = "rand",
            py::arg("seed") = py::none(), outcomeDoc)
        .def(py::pickle([](const TallyObject& t) { return py::make_tuple(t.toJson()); },
                        [](const py::tuple& state) {
                            // The state is the one-element tuple made above, its JSON text read by
                            // the same fromJson() as from_json(): a change to the format affects
                            // stored pickles as well.
                            return TallyObject::fromJson(state[0].cast<std::string>());
                        }));
    // Pickle stores a class by its module and name. This makes pickles refer to
    // comparison_summary.Tally, so the package has to offer the class under that name for them to
    // load.
    tally.attr("__module__") = "comparison_summary";

    module.def(
        "tally",
        [](const py::object& paths, const py::object& jobs) {
            // With jobs=None the count is at least 1, also where the number of cores is unknown
            // and reported as 0.
            return TallyObject::ofFiles(pathsArgument(paths), jobsOrCores(jobs));
        },
        py::arg("paths"), py::kw_only(), py::arg("jobs") = py::none(), tallyDoc);
}
