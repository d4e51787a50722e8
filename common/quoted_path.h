// A path as a person and a terminal can read it, in diagnostics and in the documents for reading.
//
// A path of printable UTF-8 is shown as it is. One that holds any other byte (a control
// character such as a line feed or an escape, a byte that is not part of valid UTF-8) is shown in
// double quotes with C escapes, as version control tools quote file names: "\n", "\t", "\033",
// "\377", and "\"" and "\\" inside the quotes. So a diagnostic stays one line, and no byte of a
// name can move a terminal's cursor or change its colours.
#pragma once

#include <string>
#include <string_view>

std::string quotedPath(std::string_view path);

// Text for a diagnostic with every byte that quotedPath() would escape written as its C escape,
// and nothing else changed, no quotes added: the words of a command line quoted back in a usage
// error, which a terminal would otherwise obey.
std::string printableText(std::string_view text);
