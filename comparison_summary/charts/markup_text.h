// Text as it goes into the SVG charts and the HTML page. Family names and paths come from the
// file system, so they may hold markup characters, control characters or bytes that are not
// UTF-8; each of those would make the document invalid or, worse, let a name become markup.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

// `text` as character data or an attribute value: <, >, &, " and ' as references, control
// characters that XML forbids and bytes that are not UTF-8 as U+FFFD.
std::string escapeMarkup(std::string_view text);

// `text` cut to at most `maxCharacters` characters (not bytes), with an ellipsis where it was cut.
std::string shortenText(std::string_view text, std::size_t maxCharacters);

// `value` as printf's "%.<precision>f" (fixed) or "%.<precision>g" (general) writes it in the C
// locale, at a fraction of printf's cost: the page's charts hold many thousands of numbers.
std::string formatDecimal(double value, std::chars_format format, int precision);

// A coordinate or length for an attribute: at most three decimals, no trailing zeros, never an
// exponent, so that the parser in any viewer reads it.
std::string formatCoordinate(double value);

// A share (a fraction) as a percentage with four significant digits, as the text report prints
// its percentages ("%4.4g" without the padding): "66.67", "5.147", "100".
std::string formatPercent(double fraction);

// A count with thousands separators, as in "65,536".
std::string formatCount(std::int64_t count);

// A probability or fraction for a label: "%.4g"-like, "n/a" where it is not a number.
std::string formatProbability(double value);
