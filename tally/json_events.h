// A strict JSON parser (RFC 8259) that calls its caller's events as it goes, for documents of tens
// of megabytes read without a tree of values: a string without escapes is passed as it stands in
// the text, and a whole number is taken as its digits are scanned. A tally document is read with it
// at 30 instructions a byte, its checks included, against 79 with nlohmann-json's SAX parser and 40
// with RapidJSON's, which copies each string a byte at a time (docs/benchmarks.md).
//
// It takes what nlohmann-json takes: a byte order mark at the start, a zero byte after the value as
// its end; no comments, trailing commas, NaN or Infinity; strings in UTF-8 (RFC 3629: no overlong
// forms, no surrogates) with the escapes of JSON, \u0000 and surrogate pairs among them, never one
// surrogate alone; numbers in JSON's form within a double's range (a whole number beyond 64 bits is
// a double). Nesting takes memory, not the stack.
//
// The events, of an `Events` class: null(), boolean(bool), negative(std::int64_t) for a whole
// number written with a minus sign (-0 too), nonNegative(std::uint64_t), real(double) for any other
// number, string(std::string_view), key(std::string_view), startObject(), endObject(),
// startArray(), endArray(). A view is valid during its call only.
#pragma once

#include <fast_float/fast_float.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "utf8_sequence.h"

// Text that is not JSON: what is wrong, at a byte offset from the start of the document.
class JsonSyntaxError : public std::runtime_error {
  public:
    JsonSyntaxError(std::size_t offset, const std::string& what)
        : std::runtime_error("not valid JSON at byte offset " + std::to_string(offset) + ": " +
                             what) {}
};

template <typename Events>
class JsonEvents {
  public:
    JsonEvents(std::string_view text, Events& events)
        : begin_(text.data()), end_(text.data() + text.size()), at_(begin_), events_(events) {}

    // Calls the events of the whole text, which must be one JSON value; throws JsonSyntaxError
    // where it is not JSON, and passes on what the events throw.
    void read() {
        if (end_ - at_ >= 3 && std::string_view(at_, 3) == "\xEF\xBB\xBF") {
            at_ += 3;
        }
        std::vector<bool> inObject;  // the arrays and objects open, the innermost last
        for (;;) {
            // A value, at the start or after "[", "," or ":".
            skipSpace();
            const char c = peek();
            if (c == '{' || c == '[') {
                ++at_;
                skipSpace();
                if (c == '{') {
                    events_.startObject();
                    if (peek() != '}') {
                        inObject.push_back(true);
                        key();
                        continue;
                    }
                    ++at_;
                    events_.endObject();
                } else {
                    events_.startArray();
                    if (peek() != ']') {
                        inObject.push_back(false);
                        continue;
                    }
                    ++at_;
                    events_.endArray();
                }
            } else {
                scalar();
            }
            // After a value: the next one of the array or object it is in, or its end.
            for (;;) {
                skipSpace();
                if (inObject.empty()) {
                    // A zero byte ends the text, as it did for nlohmann-json's reader: a
                    // document followed by zero bytes is read as before.
                    if (at_ != end_ && *at_ != '\0') {
                        fail("more after the end of the document");
                    }
                    return;
                }
                const bool object = inObject.back();
                const char next = peek();
                if (next == ',') {
                    ++at_;
                    if (object) {
                        skipSpace();
                        key();
                    }
                    break;
                }
                if (next != (object ? '}' : ']')) {
                    fail(object ? "expected ',' or '}'" : "expected ',' or ']'");
                }
                ++at_;
                inObject.pop_back();
                if (object) {
                    events_.endObject();
                } else {
                    events_.endArray();
                }
            }
        }
    }

  private:
    [[noreturn]] void fail(const char* what) const { failAt(at_, what); }
    [[noreturn]] void failAt(const char* where, const char* what) const {
        throw JsonSyntaxError(static_cast<std::size_t>(where - begin_),
                              where == end_ ? std::string("the document ends early") : what);
    }

    char peek() const { return at_ != end_ ? *at_ : '\0'; }

    // The loops over bytes work on a copy of at_: the compiler cannot keep a member in a register
    // across reads of chars, which may alias it.
    void skipSpace() {
        const char* at = at_;
        while (at != end_ && is(*at, space)) {
            ++at;
        }
        at_ = at;
    }

    // What a byte is to the scans of white space and of strings: a table, for the fewest
    // instructions a byte.
    enum Kind : unsigned char { space = 1, plainInString = 2 };
    static constexpr std::array<unsigned char, 256> kinds() {
        std::array<unsigned char, 256> kinds{};
        for (int c = 0; c < 256; ++c) {
            const bool isSpace = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            const bool plain = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
            kinds[static_cast<std::size_t>(c)] =
                static_cast<unsigned char>((isSpace ? space : 0) | (plain ? plainInString : 0));
        }
        return kinds;
    }
    static constexpr std::array<unsigned char, 256> kindOf = kinds();
    static bool is(char c, Kind kind) {
        return (kindOf[static_cast<unsigned char>(c)] & kind) != 0;
    }

    // A key and its colon.
    void key() {
        if (peek() != '"') {
            fail("expected a string as a key");
        }
        events_.key(string());
        skipSpace();
        if (peek() != ':') {
            fail("expected ':' after a key");
        }
        ++at_;
    }

    void scalar() {
        switch (peek()) {
            case '"':
                events_.string(string());
                return;
            case 't':
                literal("true");
                events_.boolean(true);
                return;
            case 'f':
                literal("false");
                events_.boolean(false);
                return;
            case 'n':
                literal("null");
                events_.null();
                return;
            default:
                number();
        }
    }

    void literal(std::string_view word) {
        const std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
        if (rest.substr(0, word.size()) != word) {
            failAt(word.substr(0, rest.size()) == rest ? end_ : at_, "not a JSON value");
        }
        at_ += word.size();
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void digits() {
        if (at_ == end_ || !isDigit(*at_)) {
            fail("a number without its digits");
        }
        const char* at = at_;
        while (at != end_ && isDigit(*at)) {
            ++at;
        }
        at_ = at;
    }

    void number() {
        const char* const start = at_;
        const bool negative = peek() == '-';
        at_ += negative;
        if (at_ == end_ || !isDigit(*at_)) {
            fail(negative ? "a number without its digits" : "not a JSON value");
        }
        // The whole part, taken as it is scanned: at most 20 digits fit in 64 bits.
        std::uint64_t whole = 0;
        bool fits = true;
        if (*at_ == '0') {
            ++at_;
        } else {
            constexpr std::uint64_t limit = UINT64_MAX / 10;
            const char* at = at_;
            for (; at != end_ && isDigit(*at); ++at) {
                const auto digit = static_cast<unsigned>(*at - '0');
                fits = fits && (whole < limit || (whole == limit && digit <= UINT64_MAX % 10));
                whole = whole * 10 + digit;
            }
            at_ = at;
        }
        bool integer = true;
        if (peek() == '.') {
            ++at_;
            digits();
            integer = false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            at_ += peek() == '+' || peek() == '-';
            digits();
            integer = false;
        }
        if (integer && fits && !negative) {
            events_.nonNegative(whole);
            return;
        }
        constexpr std::uint64_t lowest = std::uint64_t{1} << 63;  // the magnitude of INT64_MIN
        if (integer && fits && whole <= lowest) {
            events_.negative(whole == lowest ? INT64_MIN : -static_cast<std::int64_t>(whole));
            return;
        }
        // Rounded as strtod rounds (correctly); past the largest double is infinity.
        double value = HUGE_VAL;
        fast_float::from_chars(start, at_, value);
        if (!std::isfinite(value)) {
            failAt(start, "a number beyond the range of a double");
        }
        events_.real(value);
    }

    // A string, from its opening quote; a view of the text itself where it has no escapes.
    std::string_view string() {
        const char* const start = ++at_;
        const char* at = start;
        while (at != end_ && is(*at, plainInString)) {
            ++at;
        }
        if (at != end_ && *at == '"') {
            at_ = at + 1;
            return std::string_view(start, static_cast<std::size_t>(at - start));
        }
        at_ = at;
        unescaped_.assign(start, at_);
        for (;;) {
            if (at_ == end_) {
                fail("a string without its closing quote");
            }
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                ++at_;
                return unescaped_;
            }
            if (c < 0x20) {
                fail("a control character in a string, not escaped");
            }
            if (c == '\\') {
                escape();
            } else if (c < 0x80) {
                unescaped_ += *at_++;
            } else {
                const std::size_t length =
                    utf8CharacterAt(std::string_view(at_, static_cast<std::size_t>(end_ - at_)), 0)
                        .length;
                if (length == 0) {
                    fail("a string that is not UTF-8");
                }
                unescaped_.append(at_, length);
                at_ += length;
            }
        }
    }

    // An escape, from its backslash, onto unescaped_.
    void escape() {
        const char* const start = at_++;
        const char e = peek();
        ++at_;
        switch (e) {
            case '"':
            case '\\':
            case '/':
                unescaped_ += e;
                return;
            case 'b':
                unescaped_ += '\b';
                return;
            case 'f':
                unescaped_ += '\f';
                return;
            case 'n':
                unescaped_ += '\n';
                return;
            case 'r':
                unescaped_ += '\r';
                return;
            case 't':
                unescaped_ += '\t';
                return;
            case 'u':
                break;
            default:
                failAt(start, "an escape that JSON does not have");
        }
        unsigned code = hex4(start);
        if (code >= 0xDC00 && code <= 0xDFFF) {
            failAt(start, "a low surrogate that follows no high one");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') {
                failAt(start, "a high surrogate that no low one follows");
            }
            at_ += 2;
            const unsigned low = hex4(start);
            if (low < 0xDC00 || low > 0xDFFF) {
                failAt(start, "a high surrogate that no low one follows");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            unescaped_ += static_cast<char>(code);
        } else if (code < 0x800) {
            unescaped_ += static_cast<char>(0xC0 | code >> 6);
            unescaped_ += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            unescaped_ += static_cast<char>(0xE0 | code >> 12);
            unescaped_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            unescaped_ += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            unescaped_ += static_cast<char>(0xF0 | code >> 18);
            unescaped_ += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            unescaped_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            unescaped_ += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The four hexadecimal digits of a \u escape that begins at `start`.
    unsigned hex4(const char* start) {
        unsigned code = 0;
        for (int k = 0; k < 4; ++k, ++at_) {
            const char c = peek();
            const unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                                   : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                   : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                          : 16;
            if (digit == 16) {
                failAt(start, "a \\u escape without four hexadecimal digits");
            }
            code = code * 16 + digit;
        }
        return code;
    }

    const char* const begin_;
    const char* const end_;
    const char* at_;  // the next byte to read
    Events& events_;
    std::string unescaped_;  // a string with escapes, as it stands after them
};
