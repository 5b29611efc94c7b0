#include "ui/ValueText.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace orvandel {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The "C" locale, whatever the program's locale is: a window toolkit sets the
// user's locale at start, which would change the decimal point.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::optional<int32_t> ParseInteger(std::string_view text) {
    text = text.substr(0, IntegerTextLimit);
    size_t at = 0;
    while (at < text.size() && IsSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size() || !IsDigit(text[at])) return std::nullopt;
    // Accumulated as a negative number so that the most negative value fits.
    constexpr int64_t lowest = INT32_MIN;
    int64_t value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        value = value * 10 - (text[at] - '0');
        if (value < lowest) return std::nullopt;
    }
    if (!negative) {
        if (value < -static_cast<int64_t>(INT32_MAX)) return std::nullopt;
        value = -value;
    }
    return static_cast<int32_t>(value);
}

std::optional<double> ParseNumber(std::string_view text) {
    const std::string limited(text.substr(0, NumberTextLimit));
    const char* start = limited.c_str();
    char* end = nullptr;
    const double value = strtod_l(start, &end, CLocale());
    if (end == start) return std::nullopt;
    return value;
}

std::string FormatInteger(int32_t value) { return std::to_string(value); }

std::string FormatNumber(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general,
                                      NumberDigits);
    return std::string(text, result.ptr);
}

} // namespace orvandel
