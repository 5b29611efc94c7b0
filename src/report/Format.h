// How numbers look in the system's text and JSON output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvandel {

// A frame period as the window's "Calculated Frame Rate" shows it: "%.15g".
std::string FormatPeriod(double period);

// A number that JSON can hold, or null (for not-a-number and infinities).
nlohmann::ordered_json JsonNumber(double value);

// Text as JSON text on one line; bytes that are not UTF-8 become
// replacement characters.
std::string JsonLine(const nlohmann::ordered_json& value);

// Whether `text` is valid UTF-8.
bool IsUtf8(const std::string& text);
// `bytes` in base64 (RFC 4648, with padding), and back; none for text that
// is not base64.
std::string ToBase64(const std::string& bytes);
std::optional<std::string> FromBase64(const std::string& text);

// A file's name in a report: {"name": NAME} with its bytes as text, and,
// when they are not valid UTF-8 (and JSON shows them with replacement
// characters), "nameBytes": the exact bytes in base64.
nlohmann::ordered_json NameJson(const std::string& name);

// A run's warnings: [{"code": ..., "message": ...}, ...].
nlohmann::ordered_json WarningsJson(const std::vector<struct Warning>& warnings);

} // namespace orvandel
