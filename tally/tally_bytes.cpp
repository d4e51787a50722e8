/*
 * Turns one file's tally into a run of bytes and back. The bytes hold no names or tags, only
 * values in a fixed order: the record count, the identity and the failure, each behind a presence
 * flag, then the fields. tallyBytes and writeField set that order, and tallyOfBytes and readField
 * must follow it step for step. The reader checks values as it takes them and throws at the first
 * that cannot belong to a tally.
 */
#include "tally_bytes.h"

#include <cstdint>
#include <stdexcept>

#include "scale_values.h"

namespace {

class ByteWriter {
  public:
    // Lowest byte first: 0x0102 in 4 bytes becomes 02 01 00 00. Bits above the given width are
    // dropped without an error.
    void unsignedOf(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out_ += static_cast<char>(value >> (8 * i) & 0xff);
        }
    }
    void integer(std::int64_t value) { unsignedOf(static_cast<std::uint64_t>(value), 8); }
    void flag(bool value) { unsignedOf(value ? 1 : 0, 1); }
    void text(const std::string& value) {
        unsignedOf(value.size(), 4);
        out_ += value;
    }
    // Moves the run out, so the writer is finished after this call.
    std::string bytes() { return std::move(out_); }

  private:
    std::string out_;
};

// Reads what ByteWriter wrote, every read checked against the end.
class ByteReader {
  public:
    // Keeps a reference, not a copy: the string must outlive the reader.
    explicit ByteReader(const std::string& bytes) : bytes_(bytes) {}

    std::uint64_t unsignedOf(int bytes) {
        need(static_cast<std::size_t>(bytes));
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            // Through unsigned char, so that a byte of 0x80 or more is not sign-extended over the
            // higher ones, and widened before the shift, which reaches 56 bits.
            value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_++])} << (8 * i);
        }
        return value;
    }
    std::int64_t integer() { return static_cast<std::int64_t>(unsignedOf(8)); }
    // Undoes the writer's cast to unsigned: ff ff ff ff reads back as -1.
    std::int32_t integer32() {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(unsignedOf(4)));
    }
    bool flag() {
        const std::uint64_t value = unsignedOf(1);
        check(value <= 1, "a flag other than 0 or 1");
        return value == 1;
    }
    std::string text() {
        const std::size_t size = unsignedOf(4);
        // Without this, substr would quietly return a shorter text when the length runs past the
        // end.
        need(size);
        std::string value = bytes_.substr(at_, size);
        at_ += size;
        return value;
    }
    std::size_t left() const { return bytes_.size() - at_; }

    static void check(bool condition, const char* what) {
        if (!condition) {
            throw std::runtime_error(what);
        }
    }

  private:
    // Compares with what is left instead of adding to at_, so a huge count cannot wrap round.
    void need(std::size_t count) const { check(count <= left(), "cut short"); }

    const std::string& bytes_;
    std::size_t at_ = 0;
};

constexpr int scaleField = 4;
// One value's counts as written: a 4-byte value and five 8-byte counts.
constexpr std::size_t valueBytes = 4 + 5 * 8;

// A tallied field of two values with no tooManyValues takes 1 + 1 + 4 + 2 * 44 = 94 bytes.
void writeField(ByteWriter& out, const FieldValues& field) {
    out.flag(field.tallied);
    out.flag(field.tooManyValues.has_value());
    if (field.tooManyValues) {
        out.unsignedOf(static_cast<std::uint32_t>(field.tooManyValues->value), 4);
        out.integer(field.tooManyValues->record);
        out.integer(field.tooManyValues->line);
    }
    out.unsignedOf(field.values.size(), 4);
    for (const ValueCount& value : field.values) {
        out.unsignedOf(static_cast<std::uint32_t>(value.value), 4);
        out.integer(value.records);
        out.integer(value.good);
        out.integer(value.bad);
        out.integer(value.firstRecord);
        out.integer(value.firstLine);
    }
}

// The checks of the tally document's reading, so that bytes the cache hands back are a tally that
// reading a file could have made.
FieldValues readField(ByteReader& in, std::int64_t records, bool scale) {
    const auto check = ByteReader::check;
    FieldValues field;
    field.tallied = in.flag();
    if (in.flag()) {
        RecordPlace place;
        place.value = in.integer32();
        place.record = in.integer();
        place.line = in.integer();
        check(place.record >= 1 && place.record <= records && place.line >= 1,
              "a place beyond the file's records");
        field.tooManyValues = place;
    }
    const std::size_t count = in.unsignedOf(4);
    check(count <= maxFieldValues + (scale ? scaleValueCount : 0), "too many values in a field");
    // Tested before the resize, so a damaged count cannot claim memory for values the bytes do not
    // hold.
    check(count * valueBytes <= in.left(), "cut short");
    check(field.tallied || (count == 0 && !field.tooManyValues), "values of a field not tallied");
    field.values.resize(count);
    // With 10 records in the file, a first value of 6 leaves room for 4, so a second of 5 is
    // refused. Good and bad together may be fewer than a value's records, not more.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ValueCount& value = field.values[i];
        value.value = in.integer32();
        value.records = in.integer();
        value.good = in.integer();
        value.bad = in.integer();
        value.firstRecord = in.integer();
        value.firstLine = in.integer();
        // Never more than the file's records in all, so that the sum cannot overflow.
        check(value.records >= 1 && value.records <= records - sum && value.good >= 0 &&
                  value.bad >= 0 && value.good <= value.records - value.bad,
              "a value's counts do not add up");
        check(value.firstRecord >= 1 && value.firstRecord <= records && value.firstLine >= 1,
              "a value's first record beyond the file's records");
        // Strictly ascending, which also rules out the same value twice.
        check(i == 0 || field.values[i - 1].value < value.value, "values not in ascending order");
        sum += value.records;
    }
    // Of 10 records, values of 6 and 4 pass. Values of 6 and 3 pass only with tooManyValues set,
    // where some records may be left uncounted.
    check(!field.tallied || (field.tooManyValues ? sum <= records : sum == records),
          "a field's records do not add up to the file's");
    return field;
}

}  // namespace

std::string tallyBytes(const FileTally& file) {
    ByteWriter out;
    out.integer(file.records);
    out.flag(file.identity.has_value());
    if (file.identity) {
        out.integer(file.identity->size);
        out.integer(file.identity->modifiedNanoseconds);
        out.unsignedOf(file.identity->device, 8);
        out.unsignedOf(file.identity->inode, 8);
    }
    out.flag(file.failure.has_value());
    if (file.failure) {
        out.integer(file.failure->line);
        out.text(file.failure->what);
    }
    // The number of fields is not written; the reader takes it from FileTally. Adding or
    // reordering fields therefore changes what bytes already stored mean.
    for (const FieldValues& field : file.fields) {
        writeField(out, field);
    }
    return out.bytes();
}

FileTally tallyOfBytes(const std::string& path, const std::string& bytes) {
    ByteReader in(bytes);
    FileTally file;
    file.path = path;
    file.records = in.integer();
    // Checked first, since readField measures its places and sums against this count.
    ByteReader::check(file.records >= 0, "a negative record count");
    if (in.flag()) {
        FileIdentity identity;
        identity.size = in.integer();
        identity.modifiedNanoseconds = in.integer();
        identity.device = in.unsignedOf(8);
        identity.inode = in.unsignedOf(8);
        file.identity = identity;
    }
    if (in.flag()) {
        const std::int64_t line = in.integer();
        ByteReader::check(line >= 0, "a failure on a negative line");
        // The failure's own path is not in the bytes, so it gets the caller's.
        file.failure = InputFailure{path, static_cast<long>(line), in.text()};
    }
    for (std::size_t k = 0; k < file.fields.size(); ++k) {
        file.fields[k] = readField(in, file.records, k == scaleField);
    }
    ByteReader::check(in.left() == 0, "bytes after the tally");
    return file;
}
