/*
 * Converts seconds since the Unix epoch to UTC with gmtime_r, false when unrepresentable.
 */
#include "platform/Clock.h"

namespace orvandel {

bool UtcCalendarTime(int64_t secondsSinceEpoch, std::tm& calendar) {
    const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
    return ::gmtime_r(&seconds, &calendar) != nullptr;
}

} // namespace orvandel
