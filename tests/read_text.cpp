/*
 * Runs the same text through the project's record reader and through the C library's number
 * conversion, and reports a test failure where the two differ. Text goes to the reader through an
 * in-memory descriptor and to fscanf through an in-memory stream, and both sides end up as vectors
 * of records compared index by index. Single reals are held against strtof instead. RecordBatch
 * gathers well-formed records into one long text, so its final comparison has to be called after
 * the last add.
 */
#include "read_text.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "scan_with_sscanf.h"
#include "test_support.h"

// The first set must stay without the third value, because expectRealsReadAsStrtof takes it by
// index to test the two losses alone.
const FieldSet programFieldSets[5] = {
    fields::scale | fields::firstLoss | fields::secondLoss,
    fields::scale | fields::firstLoss | fields::secondLoss | fields::generation,
    fields::scale | fields::firstLoss | fields::secondLoss | fields::balance,
    fields::scale | fields::firstLoss | fields::secondLoss | fields::initialisation, fields::all};

TextReading readToTheEnd(ComparisonFile& file) {
    TextReading reading;
    ComparisonRecord record;
    // The loop ends alike at the end of the input and on a failure, so the state is asked of the
    // file afterwards.
    while (readRecord(file, record)) {
        reading.records.push_back(record);
    }
    reading.failed = readFailed(file);
    reading.line = failureLine(file);
    reading.failure = failureText(file);
    return reading;
}

TextReading readTextWithReader(const std::string& text, FieldSet used) {
    TextReading reading;
    const int descriptor = ::memfd_create("text", MFD_CLOEXEC);
    // Writing leaves the offset at the end of the text, so without the seek the reader would start
    // there and find nothing.
    if (descriptor < 0 ||
        ::write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::lseek(descriptor, 0, SEEK_SET) != 0) {
        ADD_FAILURE() << "no file in memory";
        return reading;
    }
    reading = readToTheEnd(*readComparisonDescriptor(descriptor, "text", used));
    ::close(descriptor);
    return reading;
}

std::vector<ComparisonRecord> fscanfRecords(std::FILE* in, bool& complete) {
    std::vector<ComparisonRecord> records;
    ComparisonRecord r;
    int got;
    // Only a full ten conversions make a record. Text that stops after "1 2 3" returns 3, so its
    // half-filled record is dropped and complete becomes false; EOF comes back only when the input
    // ends before the first conversion.
    while ((got = std::fscanf(in, recordFormat, &r.param1, &r.param2, &r.generation, &r.balance,
                              &r.scale, &r.param6, &r.initialisation, &r.firstLoss, &r.secondLoss,
                              &r.thirdValue)) == 10) {
        records.push_back(r);
    }
    complete = (got == EOF);
    return records;
}

std::vector<ComparisonRecord> readTextWithFscanf(const std::string& text, bool& complete) {
    std::FILE* in = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (in == nullptr) {  // fmemopen takes no empty buffer on every C library
        complete = true;
        return {};
    }
    std::vector<ComparisonRecord> records = fscanfRecords(in, complete);
    std::fclose(in);
    return records;
}

void expectReadAsFscanf(const std::string& text, FieldSet used) {
    bool complete = false;
    const std::vector<ComparisonRecord> expected = readTextWithFscanf(text, complete);
    const TextReading read = readTextWithReader(text, used);
    // A NUL ends fscanf's text; the reader reads it as a character that fits no field.
    const bool holdsNul = text.find('\0') != std::string::npos;
    SCOPED_TRACE("text \"" + text.substr(0, 300) + "\", fields " + std::to_string(used));
    // An integer outside the 32-bit range is a failure of the reader's own.
    if (read.failure.find("outside the 32-bit integer range") == std::string::npos && !holdsNul) {
        EXPECT_EQ(read.failed, !complete) << read.failure;
        ASSERT_EQ(read.records.size(), expected.size()) << read.failure;
    }
    // With a NUL or an out-of-range integer the two may stop at different records, so only the
    // reader's records are compared. This bound keeps expected[i] valid in the loop.
    ASSERT_LE(read.records.size(), expected.size()) << read.failure;
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        for (std::size_t f = 0; f < std::size(recordFields); ++f) {
            const RecordField& field = recordFields[f];
            // Bit f of the set stands for recordFields[f], so the table and the bits must keep the
            // same order: a set of 5, binary 101, selects entries 0 and 2.
            const bool usedField = (used >> f & 1) != 0;
            // Reals are compared by their bits, which tells -0 from 0 and lets a NaN match itself.
            const bool same =
                field.kind == FieldKind::integer
                    ? read.records[i].*field.integer == (usedField ? expected[i].*field.integer : 0)
                    : bitsOf(read.records[i].*field.real) ==
                          bitsOf(usedField ? expected[i].*field.real : 0.0f);
            if (!same) {
                FAIL() << "record " << i << ", " << field.name << ": read otherwise than fscanf";
            }
        }
    }
}

void expectRealsReadAsStrtof(const std::vector<std::string>& reals) {
    std::string documented;
    std::string spaced;
    std::vector<float> converted;
    for (const std::string& real : reals) {
        converted.push_back(std::strtof(real.c_str(), nullptr));
        // Each real gives exactly one line in either layout, so record i belongs to reals[i].
        documented +=
            "6\t 4\t 3\t 0\t 32\t 28\t 0\t =>\t  " + real + "  " + real + "\t " + real + "\n";
        spaced += "1 2 3 4 8 6 0 => " + real + " " + real + " " + real + "\n";
    }
    // The programs' sets differ from each other in their integers only: the losses converted
    // together, and all fields, the third value on its own among them.
    for (const std::string* text : {&documented, &spaced}) {
        for (const FieldSet used : {programFieldSets[0], fields::all}) {
            const TextReading read = readTextWithReader(*text, used);
            ASSERT_FALSE(read.failed) << read.failure;
            ASSERT_EQ(read.records.size(), reals.size());
            for (std::size_t i = 0; i < reals.size(); ++i) {
                const std::uint32_t expected = bitsOf(converted[i]);
                const ComparisonRecord& r = read.records[i];
                const std::uint32_t third = (used & fields::thirdValue) ? expected : 0u;
                if (bitsOf(r.firstLoss) != expected || bitsOf(r.secondLoss) != expected ||
                    bitsOf(r.thirdValue) != third) {
                    FAIL() << "real \"" << reals[i] << "\", fields " << used << ": read as "
                           << r.firstLoss << ", " << r.secondLoss << ", " << r.thirdValue
                           << ", strtof gives " << converted[i];
                }
            }
        }
    }
}

void RecordBatch::add(const std::string& record, FieldSet used) {
    const SscanfRecord s = scanRecordWithSscanf(record);
    // Ten conversions are not enough: in "... => 2.5 3.5 1.5x" the x is left over, and inside a
    // run it would stop both scans and leave the later records uncompared.
    const bool whole = s.complete && record.find('\0') == std::string::npos &&
                       record.find_first_not_of(
                           " \t\n\v\f\r", static_cast<std::size_t>(s.length)) == std::string::npos;
    if (whole) {
        // The newline keeps a record's last number apart from the next one's first, where "3.5"
        // and "1" would join into "3.51".
        runs_ += record + "\n";
    } else {
        expectReadAsFscanf(record, used);
    }
}

void RecordBatch::expectRunsReadAsFscanf() const {
    for (const FieldSet used : programFieldSets) {
        expectReadAsFscanf(runs_, used);
        // Trailing white space must bring neither another record nor a failure.
        expectReadAsFscanf(runs_ + std::string(1200, ' '), used);
    }
    expectReadAsFscanf(runs_, fields::param1 | fields::thirdValue);
    // With no field selected every value must be 0, yet the record count and the outcome must
    // still agree with fscanf.
    expectReadAsFscanf(runs_, 0);
}
