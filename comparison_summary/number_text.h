// How CSV and Markdown spell a real: the shortest text that reads back as the same double, and
// "null" for an infinity or a NaN, as JSON has it.
#pragma once

#include <string>

std::string numberText(double value);
