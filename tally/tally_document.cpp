#include "tally_document.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace {

using Json = nlohmann::ordered_json;
static_assert(tallyFormatVersion == 1, "the messages below name the version");

// A path is a string of bytes; JSON text is UTF-8. A path that is not valid UTF-8 is written with
// U+FFFD for its stray bytes, for people to read, and exactly as hexadecimal bytes beside it.
bool validUtf8(const std::string& text) {
    try {
        (void)Json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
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

std::string text(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Json valueJson(const ValueCount& value) {
    return Json{{"value", value.value},
                {"records", value.records},
                {"good", value.good},
                {"bad", value.bad},
                {"first_record", value.firstRecord},
                {"first_line", value.firstLine}};
}

Json placeJson(const std::optional<RecordPlace>& place) {
    if (!place) {
        return nullptr;
    }
    return Json{{"value", place->value}, {"record", place->record}, {"line", place->line}};
}

Json identityJson(const std::optional<FileIdentity>& identity) {
    if (!identity) {
        return nullptr;
    }
    return Json{{"size", identity->size},
                {"modified_ns", identity->modifiedNanoseconds},
                {"device", identity->device},
                {"inode", identity->inode}};
}

Json failureJson(const std::optional<InputFailure>& failure) {
    if (!failure) {
        return nullptr;
    }
    return Json{{"line", failure->line > 0 ? Json(failure->line) : Json(nullptr)},
                {"reason", failure->what}};
}

// One file, a value to a line, so that the document stays readable and diffs well.
void writeFile(std::ostringstream& out, const FileTally& file) {
    out << "    {\n      \"path\": " << text(Json(file.path)) << ",\n";
    if (!validUtf8(file.path)) {
        out << "      \"path_bytes\": \"" << hexOf(file.path) << "\",\n";
    }
    out << "      \"identity\": " << text(identityJson(file.identity)) << ",\n"
        << "      \"records\": " << file.records << ",\n"
        << "      \"failure\": " << text(failureJson(file.failure)) << ",\n"
        << "      \"fields\": {";
    for (int k = 0; k < fields::integerCount; ++k) {
        const FieldValues& field = file.fields[static_cast<std::size_t>(k)];
        out << (k == 0 ? "\n" : ",\n") << "        \"" << recordFields[k].name << "\": {\n"
            << "          \"too_many_values\": " << text(placeJson(field.tooManyValues)) << ",\n"
            << "          \"values\": [";
        for (std::size_t v = 0; v < field.values.size(); ++v) {
            out << (v == 0 ? "\n" : ",\n") << "            " << text(valueJson(field.values[v]));
        }
        out << (field.values.empty() ? "]\n" : "\n          ]\n") << "        }";
    }
    out << "\n      }\n    }";
}

// Reading: every key checked, every count checked against the others, so that a document that
// was edited or cut short is refused rather than answered from. The messages are made only for a
// document that fails: a tally may hold hundreds of thousands of values.
void require(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

// The integer at `key`, which must lie between `low` and the largest value of Integer.
template <typename Integer>
Integer integerAt(const Json& object, const char* key, Integer low) {
    const Json& value = object.at(key);
    constexpr Integer high = std::numeric_limits<Integer>::max();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(high) &&
            (low <= 0 || number >= static_cast<std::uint64_t>(low))) {
            return static_cast<Integer>(number);
        }
    } else if (value.is_number_integer() && std::is_signed<Integer>::value) {
        const auto number = value.get<std::int64_t>();
        if (number >= static_cast<std::int64_t>(low) && number <= static_cast<std::int64_t>(high)) {
            return static_cast<Integer>(number);
        }
    }
    throw std::runtime_error(std::string(key) + ": not a whole number from " + std::to_string(low) +
                             " to " + std::to_string(high));
}

RecordPlace placeOf(const Json& object, std::int64_t records) {
    RecordPlace place;
    place.value =
        integerAt<std::int32_t>(object, "value", std::numeric_limits<std::int32_t>::min());
    place.record = integerAt<std::int64_t>(object, "record", 1);
    place.line = integerAt<long>(object, "line", 1);
    require(place.record <= records, "too_many_values: record beyond the file's records");
    return place;
}

FieldValues fieldOf(const Json& object, std::int64_t records) {
    FieldValues field;
    field.tallied = true;
    const Json& beyond = object.at("too_many_values");
    if (!beyond.is_null()) {
        field.tooManyValues = placeOf(beyond, records);
    }
    std::int64_t sum = 0;
    for (const Json& entry : object.at("values")) {
        ValueCount value;
        value.value =
            integerAt<std::int32_t>(entry, "value", std::numeric_limits<std::int32_t>::min());
        value.records = integerAt<std::int64_t>(entry, "records", 1);
        value.good = integerAt<std::int64_t>(entry, "good", 0);
        value.bad = integerAt<std::int64_t>(entry, "bad", 0);
        value.firstRecord = integerAt<std::int64_t>(entry, "first_record", 1);
        value.firstLine = integerAt<long>(entry, "first_line", 1);
        require(value.good + value.bad <= value.records, "values: more Good and Bad than records");
        require(value.firstRecord <= records, "values: first_record beyond the file's records");
        require(field.values.empty() || field.values.back().value < value.value,
                "values: not in ascending order");
        sum += value.records;
        field.values.push_back(value);
    }
    require(field.tooManyValues ? sum <= records : sum == records,
            "values: their records do not add up to the file's");
    return field;
}

FileTally fileOf(const Json& object) {
    FileTally file;
    require(object.is_object(), "files: an entry that is not an object");
    file.path = object.at("path").get<std::string>();
    if (object.contains("path_bytes")) {
        file.path = bytesOfHex(object.at("path_bytes").get<std::string>());
    }
    const Json& identity = object.at("identity");
    if (!identity.is_null()) {
        file.identity =
            FileIdentity{integerAt<std::int64_t>(identity, "size", 0),
                         integerAt<std::int64_t>(identity, "modified_ns",
                                                 std::numeric_limits<std::int64_t>::min()),
                         integerAt<std::uint64_t>(identity, "device", 0),
                         integerAt<std::uint64_t>(identity, "inode", 0)};
    }
    file.records = integerAt<std::int64_t>(object, "records", 0);
    const Json& failure = object.at("failure");
    if (!failure.is_null()) {
        const Json& line = failure.at("line");
        file.failure =
            InputFailure{file.path, line.is_null() ? 0 : integerAt<long>(failure, "line", 1),
                         failure.at("reason").get<std::string>()};
    }
    const Json& fieldsObject = object.at("fields");
    for (int k = 0; k < fields::integerCount; ++k) {
        file.fields[static_cast<std::size_t>(k)] =
            fieldOf(fieldsObject.at(recordFields[k].name), file.records);
    }
    return file;
}

}  // namespace

std::string tallyDocument(const std::vector<FileTally>& files) {
    std::ostringstream out;
    out << "{\n  \"format\": \"" << tallyFormatName << "\",\n  \"version\": " << tallyFormatVersion
        << ",\n  \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out << (i == 0 ? "\n" : ",\n");
        writeFile(out, files[i]);
    }
    out << (files.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return out.str();
}

std::optional<InputFailure> readTallyDocument(const std::string& name, const std::string& text,
                                              TallySet& tallies) {
    try {
        const Json document = Json::parse(text);
        require(document.is_object(), "not a JSON object");
        require(document.contains("format") && document.at("format") == tallyFormatName,
                "no \"format\": \"comparison-tally\"");
        require(document.contains("version") && document.at("version") == tallyFormatVersion,
                "a version other than 1");
        for (const Json& file : document.at("files")) {
            if (auto conflict = tallies.add(fileOf(file))) {
                return conflict;
            }
        }
    } catch (const nlohmann::json::exception& error) {
        return InputFailure{name, 0, std::string("not a comparison tally: ") + error.what()};
    } catch (const std::runtime_error& error) {
        return InputFailure{name, 0, std::string("not a comparison tally: ") + error.what()};
    }
    return std::nullopt;
}

std::optional<InputFailure> TallySet::add(FileTally file) {
    const auto [at, added] = index_.emplace(file.path, files_.size());
    if (added) {
        files_.push_back(std::move(file));
    } else if (files_[at->second] != file) {
        return InputFailure{file.path, 0, "two different tallies of this file"};
    }
    return std::nullopt;
}

const FileTally* TallySet::find(const std::string& path) const {
    const auto at = index_.find(path);
    return at == index_.end() ? nullptr : &files_[at->second];
}
