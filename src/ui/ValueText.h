// Text of the dialog's number fields: how a field is shown in its edit and
// how an edit's text is read back. Reading follows the C library's scanf
// conversions in the "C" locale: leading white space is skipped, the longest
// prefix that forms a number is read and the rest of the text is ignored, so
// "120abc" reads as 120; text without such a prefix (empty text too) does not
// read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvandel {

// Characters of an edit's text that are read at most.
inline constexpr size_t IntegerTextLimit = 63;
inline constexpr size_t NumberTextLimit = 399;
// Significant digits of a shown double.
inline constexpr int NumberDigits = 15;

// Reads a signed 32-bit decimal integer as "%d" does. A value outside the
// 32-bit range does not read (scanf would give an undefined result).
std::optional<int32_t> ParseInteger(std::string_view text);
// Reads a double as "%lf" does (decimal or hexadecimal, with exponent,
// "inf", "nan"); a value too large for a double reads as infinity.
std::optional<double> ParseNumber(std::string_view text);

// "%d".
std::string FormatInteger(int32_t value);
// "%.*g" with 15 significant digits, always with a "." as decimal point.
std::string FormatNumber(double value);

} // namespace orvandel
