// How numbers look in the system's text and JSON output.
#pragma once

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

// A run's warnings: [{"code": ..., "message": ...}, ...].
nlohmann::ordered_json WarningsJson(const std::vector<struct Warning>& warnings);

} // namespace orvandel
