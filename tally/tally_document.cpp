#include "tally_document.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using Json = nlohmann::ordered_json;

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

std::string text(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One value, as text() of its object would give it: the objects of a field's values are by far
// most of a document, and are written as text without being built as JSON values first.
void writeValue(std::ostringstream& out, const ValueCount& value) {
    char line[200];
    char* end = line;
    const auto put = [&end, &line](const char* key, auto number) {
        for (; *key != '\0'; ++key) {
            *end++ = *key;
        }
        end = std::to_chars(end, line + sizeof line, number).ptr;
    };
    put("{\"value\":", value.value);
    put(",\"records\":", value.records);
    put(",\"good\":", value.good);
    put(",\"bad\":", value.bad);
    put(",\"first_record\":", value.firstRecord);
    put(",\"first_line\":", value.firstLine);
    *end++ = '}';
    out.write(line, end - line);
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
            out << (v == 0 ? "\n" : ",\n") << "            ";
            writeValue(out, field.values[v]);
        }
        out << (field.values.empty() ? "]\n" : "\n          ]\n") << "        }";
    }
    out << "\n      }\n    }";
}

}  // namespace

std::string tallyDocument(const std::vector<FileTally>& files) {
    std::ostringstream out;
    // A string stream that finds no memory would only stop taking text: the document would be
    // cut short without a word. With the bit set, that is an exception.
    out.exceptions(std::ios::badbit);
    out << "{\n  \"format\": \"" << tallyFormatName << "\",\n  \"version\": " << tallyFormatVersion
        << ",\n  \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out << (i == 0 ? "\n" : ",\n");
        writeFile(out, files[i]);
    }
    out << (files.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return out.str();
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
