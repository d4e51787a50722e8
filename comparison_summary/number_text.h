// How the documents spell a real.
//
// For parsers (CSV, JSON): every digit that matters, and no more. A computed figure is a double
// and is written as the shortest text that reads back as the same double; a setting is single
// precision and is written as the shortest text that reads back as the same float, so that delta
// reads 0.01 and not the 0.009999999776482582 it becomes when widened.
//
// For people (Markdown, the page): four significant digits, as the text report prints its
// percentages with "%4.4g", without its padding.
#pragma once

#include <string>

// Finite values only: how a document writes an infinity or a NaN is the document's own choice.
std::string shortestText(double value);
std::string shortestText(float value);

// "%.4g": "66.67", "0.01", "1e+06", "inf", "-inf"; a NaN is "nan", whatever its sign.
std::string readingText(double value);

// A setting as a double for a document that holds doubles (JSON, a DataFrame): the double nearest
// its shortest text, so that delta is 0.01 there too. It is read back in the C locale's spelling
// whatever the process's locale: the Python module runs in its caller's, whose decimal point may
// be a comma, where strtod would read "0.01" as 0. An infinity or a NaN stays as it is.
double settingValue(float setting);
