// Reading a tally document straight into tallies, event by event as the JSON parser meets them. A
// document of tens of megabytes (fields of 65,536 values) is never held as a tree of JSON values:
// building and freeing that tree took four fifths of the time of a run answered from it, and
// several times the document's size in memory. The parser is json_events.h, in a third of the
// instructions of nlohmann-json's SAX parser, which this reader used before.
//
// Every key the format names is required and checked, and every count against the others, so that
// a document that was edited or cut short is refused rather than answered from. Keys the format
// does not name are passed over with all they hold: a later version may add some. Where a key is
// given twice, the last one holds, as in any JSON reader that keeps one value per key.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json_events.h"
#include "quoted_path.h"
#include "tally_document.h"

namespace {

static_assert(tallyFormatVersion == 1, "the messages below name the version");

void require(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

std::string bytesOfHex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("path_bytes: an odd number of hexadecimal digits");
    }
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        throw std::runtime_error("path_bytes: not a lowercase hexadecimal digit");
    };
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    }
    return bytes;
}

// The objects and arrays of the format.
enum class Place {
    document,
    files,
    file,
    identity,
    failure,
    fields,
    field,
    tooManyValues,
    values,
    value
};

// Each object's name in a message about a key it lacks, and its keys, in the order the writer
// puts them; every key is required unless it is listed in `optional` (a bit for each key).
// Arrays have no keys.
struct Keys {
    const char* place;
    std::array<std::string_view, fields::integerCount> names;
    std::size_t count;
    std::uint32_t optional;
};

static_assert(fields::integerCount == 7, "the fields' keys below");
constexpr Keys keysOfPlace[] = {
    {"the document", {"format", "version", "files"}, 3, 0},
    {"files", {}, 0, 0},
    {"a file", {"path", "path_bytes", "identity", "records", "failure", "fields"}, 6, 1u << 1},
    {"an identity", {"size", "modified_ns", "device", "inode"}, 4, 0},
    {"a failure", {"line", "reason"}, 2, 0},
    {"fields",
     {recordFields[0].name, recordFields[1].name, recordFields[2].name, recordFields[3].name,
      recordFields[4].name, recordFields[5].name, recordFields[6].name},
     7,
     0},
    {"a field", {"too_many_values", "values"}, 2, 0},
    {"too_many_values", {"value", "record", "line"}, 3, 0},
    {"values", {}, 0, 0},
    {"a value", {"value", "records", "good", "bad", "first_record", "first_line"}, 6, 0},
};

constexpr const Keys& keysOf(Place place) {
    return keysOfPlace[static_cast<int>(place)];
}

// A value that is not an object or an array.
struct Scalar {
    enum Kind { null, boolean, negative, nonNegative, real, text } kind;
    std::int64_t negativeValue = 0;
    std::uint64_t nonNegativeValue = 0;
    std::string_view string = {};
};

// The scalar at `key` as a whole number from `low` to the largest value of Integer.
template <typename Integer>
Integer wholeNumber(const Scalar& scalar, std::string_view key, Integer low) {
    constexpr Integer high = std::numeric_limits<Integer>::max();
    if (scalar.kind == Scalar::nonNegative) {
        if (scalar.nonNegativeValue <= static_cast<std::uint64_t>(high) &&
            (low <= 0 || scalar.nonNegativeValue >= static_cast<std::uint64_t>(low))) {
            return static_cast<Integer>(scalar.nonNegativeValue);
        }
    } else if (scalar.kind == Scalar::negative && std::is_signed<Integer>::value) {
        if (scalar.negativeValue >= static_cast<std::int64_t>(low)) {
            return static_cast<Integer>(scalar.negativeValue);
        }
    }
    throw std::runtime_error(std::string(key) + ": not a whole number from " + std::to_string(low) +
                             " to " + std::to_string(high));
}

std::string_view textOf(const Scalar& scalar, std::string_view key) {
    if (scalar.kind != Scalar::text) {
        throw std::runtime_error(std::string(key) + ": not a string");
    }
    return scalar.string;
}

// The events of the parser, in the interface of JsonEvents (json_events.h).
class TallyEvents {
  public:
    void null() { scalar({Scalar::null}); }
    void boolean(bool) { scalar({Scalar::boolean}); }
    void negative(std::int64_t value) { scalar({Scalar::negative, value}); }
    void nonNegative(std::uint64_t value) { scalar({Scalar::nonNegative, 0, value}); }
    void real(double) { scalar({Scalar::real}); }
    void string(std::string_view value) { scalar({Scalar::text, 0, 0, value}); }
    void startObject() { open(true); }
    void startArray() { open(false); }
    void endObject() { close(); }
    void endArray() { close(); }
    void key(std::string_view name) {
        if (skipped_ == 0) {
            Frame& top = open_.back();
            const Keys& keys = keysOf(top.place);
            top.key = -1;
            for (std::size_t k = 0; k < keys.count; ++k) {
                if (keys.names[k] == name) {
                    top.key = static_cast<int>(k);
                    top.seen |= 1u << k;
                    break;
                }
            }
        }
    }

    std::vector<FileTally>& files() { return files_; }

  private:
    struct Frame {
        Place place;
        int key = -1;  // the key being read, as an index into keysOf(place), -1 for one passed over
        std::uint32_t seen = 0;
    };

    std::string_view keyName() const {
        const Frame& top = open_.back();
        return keysOf(top.place).names[static_cast<std::size_t>(top.key)];
    }

    // An object (or an array) begins: what it is follows from where it stands.
    void open(bool object) {
        if (skipped_ > 0) {
            ++skipped_;
            return;
        }
        if (open_.empty()) {
            require(object, "not a JSON object");
            open_.push_back({Place::document});
            return;
        }
        const Frame& top = open_.back();
        if (top.place == Place::files || top.place == Place::values) {
            require(object, top.place == Place::files ? "files: an entry that is not an object"
                                                      : "values: an entry that is not an object");
            if (top.place == Place::files) {
                file_ = FileTally{};
                pathBytes_.reset();
                open_.push_back({Place::file});
            } else {
                value_ = ValueCount{};
                open_.push_back({Place::value});
            }
            return;
        }
        if (top.key < 0) {
            skipped_ = 1;
            return;
        }
        const std::string_view key = keyName();
        const Place inside = placeIn(top.place, object);
        if (inside == Place::document) {  // no object or array belongs here
            throw std::runtime_error(std::string(key) + (object ? ": an object where none belongs"
                                                                : ": an array where none belongs"));
        }
        if (inside == Place::files) {
            files_.clear();
        } else if (inside == Place::field) {
            fieldIndex_ = static_cast<std::size_t>(top.key);
            field() = FieldValues{};
            field().tallied = true;
        } else if (inside == Place::values) {
            field().values.clear();
        } else if (inside == Place::identity) {
            file_.identity.emplace();
        } else if (inside == Place::failure) {
            file_.failure.emplace();
        } else if (inside == Place::tooManyValues) {
            field().tooManyValues.emplace();
        }
        open_.push_back({inside});
    }

    // The object or array that the key being read of `outer` holds; Place::document for none.
    Place placeIn(Place outer, bool object) const {
        const std::string_view key = keyName();
        if (!object) {
            return outer == Place::document && key == "files" ? Place::files
                   : outer == Place::field && key == "values" ? Place::values
                                                              : Place::document;
        }
        switch (outer) {
            case Place::file:
                return key == "identity"  ? Place::identity
                       : key == "failure" ? Place::failure
                       : key == "fields"  ? Place::fields
                                          : Place::document;
            case Place::fields:
                return Place::field;
            case Place::field:
                return key == "too_many_values" ? Place::tooManyValues : Place::document;
            default:
                return Place::document;
        }
    }

    void close() {
        if (skipped_ > 0) {
            --skipped_;
            return;
        }
        const Frame frame = open_.back();
        open_.pop_back();
        const Keys& keys = keysOf(frame.place);
        for (std::size_t k = 0; k < keys.count; ++k) {
            if ((frame.seen & 1u << k) == 0 && (keys.optional & 1u << k) == 0) {
                if (frame.place == Place::document && k == 0) {
                    throw std::runtime_error("no \"format\": \"comparison-tally\"");
                }
                if (frame.place == Place::document && k == 1) {
                    throw std::runtime_error("a version other than 1");
                }
                throw std::runtime_error("no \"" + std::string(keys.names[k]) + "\" in " +
                                         keys.place);
            }
        }
        // Everything but a value and a file is read into its place as it comes.
        if (frame.place == Place::value) {
            require(value_.good <= value_.records && value_.bad <= value_.records - value_.good,
                    "values: more Good and Bad than records");
            require(field().values.empty() || field().values.back().value < value_.value,
                    "values: not in ascending order");
            field().values.push_back(value_);
        } else if (frame.place == Place::file) {
            closeFile();
        }
    }

    // The checks that need the whole file: its count of records may come after its fields.
    void closeFile() {
        if (pathBytes_) {
            file_.path = bytesOfHex(*pathBytes_);
        }
        if (file_.failure) {
            file_.failure->path = file_.path;
        }
        for (const FieldValues& field : file_.fields) {
            const char* const unequal = "values: their records do not add up to the file's";
            std::int64_t sum = 0;  // never more than the file's records, so it cannot overflow
            for (const ValueCount& value : field.values) {
                require(value.firstRecord <= file_.records,
                        "values: first_record beyond the file's records");
                require(value.records <= file_.records - sum, unequal);
                sum += value.records;
            }
            if (field.tooManyValues) {
                require(field.tooManyValues->record <= file_.records,
                        "too_many_values: record beyond the file's records");
            }
            require(field.tooManyValues || sum == file_.records, unequal);
        }
        files_.push_back(std::move(file_));
    }

    void scalar(const Scalar& scalar) {
        if (skipped_ > 0) {
            return;
        }
        require(!open_.empty(), "not a JSON object");
        const Frame& top = open_.back();
        require(top.place != Place::files, "files: an entry that is not an object");
        require(top.place != Place::values, "values: an entry that is not an object");
        if (top.key < 0) {
            return;
        }
        const std::string_view key = keyName();
        const int k = top.key;
        switch (top.place) {
            case Place::document:
                if (k == 0) {
                    require(scalar.kind == Scalar::text && scalar.string == tallyFormatName,
                            "no \"format\": \"comparison-tally\"");
                } else if (k == 1) {
                    require(scalar.kind == Scalar::nonNegative &&
                                scalar.nonNegativeValue ==
                                    static_cast<std::uint64_t>(tallyFormatVersion),
                            "a version other than 1");
                } else {
                    throw std::runtime_error("files: not an array");
                }
                break;
            case Place::file:
                if (k == 0) {
                    file_.path = std::string(textOf(scalar, key));
                } else if (k == 1) {
                    pathBytes_ = std::string(textOf(scalar, key));
                } else if (k == 3) {
                    file_.records = wholeNumber<std::int64_t>(scalar, key, 0);
                } else if (k == 2 || k == 4) {
                    require(scalar.kind == Scalar::null, k == 2 ? "identity: not an object or null"
                                                                : "failure: not an object or null");
                    if (k == 2) {
                        file_.identity.reset();
                    } else {
                        file_.failure.reset();
                    }
                } else {
                    throw std::runtime_error("fields: not an object");
                }
                break;
            case Place::identity:
                if (k == 0) {
                    file_.identity->size = wholeNumber<std::int64_t>(scalar, key, 0);
                } else if (k == 1) {
                    file_.identity->modifiedNanoseconds = wholeNumber<std::int64_t>(
                        scalar, key, std::numeric_limits<std::int64_t>::min());
                } else if (k == 2) {
                    file_.identity->device = wholeNumber<std::uint64_t>(scalar, key, 0);
                } else {
                    file_.identity->inode = wholeNumber<std::uint64_t>(scalar, key, 0);
                }
                break;
            case Place::failure:
                if (k == 0) {
                    file_.failure->line =
                        scalar.kind == Scalar::null ? 0 : wholeNumber<long>(scalar, key, 1);
                } else {
                    // Quoted back in diagnostics: a document made elsewhere may hold escapes.
                    file_.failure->what = printableText(textOf(scalar, key));
                }
                break;
            case Place::fields:
                throw std::runtime_error(std::string(key) + ": not an object");
            case Place::field:
                if (k == 0) {
                    require(scalar.kind == Scalar::null, "too_many_values: not an object or null");
                    field().tooManyValues.reset();
                } else {
                    throw std::runtime_error("values: not an array");
                }
                break;
            case Place::tooManyValues:
                if (k == 0) {
                    field().tooManyValues->value = wholeNumber<std::int32_t>(
                        scalar, key, std::numeric_limits<std::int32_t>::min());
                } else if (k == 1) {
                    field().tooManyValues->record = wholeNumber<std::int64_t>(scalar, key, 1);
                } else {
                    field().tooManyValues->line = wholeNumber<long>(scalar, key, 1);
                }
                break;
            case Place::value:
                readValueKey(scalar, key, k);
                break;
            case Place::files:
            case Place::values:
                break;
        }
    }

    void readValueKey(const Scalar& scalar, std::string_view key, int k) {
        switch (k) {
            case 0:
                value_.value = wholeNumber<std::int32_t>(scalar, key,
                                                         std::numeric_limits<std::int32_t>::min());
                break;
            case 1:
                value_.records = wholeNumber<std::int64_t>(scalar, key, 1);
                break;
            case 2:
                value_.good = wholeNumber<std::int64_t>(scalar, key, 0);
                break;
            case 3:
                value_.bad = wholeNumber<std::int64_t>(scalar, key, 0);
                break;
            case 4:
                value_.firstRecord = wholeNumber<std::int64_t>(scalar, key, 1);
                break;
            default:
                value_.firstLine = wholeNumber<long>(scalar, key, 1);
                break;
        }
    }

    std::vector<Frame> open_;  // the objects and arrays open, the innermost last
    int skipped_ = 0;          // the depth inside a value passed over
    std::vector<FileTally> files_;
    // The file being read: its identity, failure and fields are read into it as they come; its
    // path_bytes, which stand for its path wherever they come, and each value, whose checks need
    // the whole of it, are kept aside until their object ends.
    FileTally file_;
    std::optional<std::string> pathBytes_;
    std::size_t fieldIndex_ = 0;  // of the field being read, in file_.fields
    ValueCount value_;

    FieldValues& field() { return file_.fields[fieldIndex_]; }
};

}  // namespace

std::optional<InputFailure> readTallyDocument(const std::string& name, const std::string& text,
                                              TallySet& tallies) {
    TallyEvents events;
    try {
        JsonEvents<TallyEvents>(text, events).read();
    } catch (const std::runtime_error& error) {
        return InputFailure{name, 0, std::string("not a comparison tally: ") + error.what()};
    }
    for (FileTally& file : events.files()) {
        if (auto conflict = tallies.add(std::move(file))) {
            return conflict;
        }
    }
    return std::nullopt;
}
