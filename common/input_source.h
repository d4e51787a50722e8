// Where a comparison file's text comes from when it is not read from a descriptor as it is: a
// decoder of a compressed file, say.
#pragma once

#include <string>

class InputSource {
  public:
    virtual ~InputSource() = default;
    // Copies up to `size` bytes of the text to `into`. Returns how many (more than 0 while any
    // are left), 0 at the end of the text, or -1 on a failure: once failed, a source stays failed,
    // and failure() says what went wrong ("damaged gzip stream after ...").
    virtual long read(char* into, long size) = 0;
    virtual std::string failure() const = 0;
    // Whether the source counts the bytes it takes from its file in workCounters() itself, as a
    // decoder does, whose text is longer than its file; else the reader counts the text it gets.
    // The progress meter sets the count against the files' sizes.
    virtual bool countsFileBytes() const { return false; }
};
