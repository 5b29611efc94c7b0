/*
 * Formatting helpers shared by the text and JSON reports: a frame period's text, JSON numbers and
 * lines, a UTF-8 check, base64 both ways, and a file name that keeps its exact bytes. NameJson
 * ties three of them together: IsUtf8 decides whether the name needs ToBase64's copy, since
 * JsonLine replaces invalid bytes.
 */
#include "report/Format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "chain/ProcessingChain.h"

namespace orvandel {

std::string FormatPeriod(double period) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", period);
    return text;
}

nlohmann::ordered_json JsonNumber(double value) {
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

std::string JsonLine(const nlohmann::ordered_json& value) {
    // An indent of -1 keeps the dump on one line; the replace handler puts U+FFFD for invalid
    // UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool IsUtf8(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
        // continuation byte or 0xF8 and above as a lead gives 0 and fails.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        // 0x7F >> length keeps the lead's payload bits: 5 for two bytes, 4 for three, 3 for four.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // For example, C0 80 decodes to 0, below the two-byte least of 0x80, so it fails.
        if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        at += length;
    }
    return true;
}

namespace {

constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string ToBase64(const std::string& bytes) {
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        // Three bytes make 24 bits, read as four 6-bit digits; a short last group is padded with
        // "=", so "M" gives TQ==.
        uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (at + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (at + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[at + 2]);
        text += Base64Digits[(group >> 18) & 63];
        text += Base64Digits[(group >> 12) & 63];
        text += at + 1 < bytes.size() ? Base64Digits[(group >> 6) & 63] : '=';
        text += at + 2 < bytes.size() ? Base64Digits[group & 63] : '=';
    }
    return text;
}

std::optional<std::string> FromBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string bytes;
    for (size_t at = 0; at < text.size(); at += 4) {
        uint32_t group = 0;
        int padding = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[at + k];
            // strchr also finds the terminating zero, so a zero byte would pass as a digit; the c
            // == 0 test below rejects it.
            const char* digit = c == '=' ? nullptr : std::strchr(Base64Digits, c);
            // '=' is allowed only as the third or fourth character of the last group, and no digit
            // may follow it; each '=' drops one byte from that group's output.
            if (c == '=' && at + 4 == text.size() && k >= 2) {
                ++padding;
            } else if (!digit || c == 0 || padding > 0) {
                return std::nullopt;
            }
            group = (group << 6) | (digit ? static_cast<uint32_t>(digit - Base64Digits) : 0);
        }
        bytes += static_cast<char>(group >> 16);
        if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    }
    return bytes;
}

nlohmann::ordered_json NameJson(const std::string& name) {
    nlohmann::ordered_json json = {{"name", name}};
    if (!IsUtf8(name)) json["nameBytes"] = ToBase64(name);
    return json;
}

nlohmann::ordered_json WarningsJson(const std::vector<Warning>& warnings) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Warning& warning : warnings)
        list.push_back({{"code", WarningKey(warning.code)}, {"message", warning.message}});
    return list;
}

} // namespace orvandel
