#include "report/Format.h"

#include <cmath>
#include <cstdio>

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
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

nlohmann::ordered_json WarningsJson(const std::vector<Warning>& warnings) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Warning& warning : warnings)
        list.push_back({{"code", WarningKey(warning.code)}, {"message", warning.message}});
    return list;
}

} // namespace orvandel
