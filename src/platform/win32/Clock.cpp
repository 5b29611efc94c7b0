/*
 * Turns seconds since the epoch into UTC calendar fields, false on failure.
 */
#include "platform/Clock.h"

namespace orvandel {

bool UtcCalendarTime(int64_t secondsSinceEpoch, std::tm& calendar) {
    const auto seconds = static_cast<__time64_t>(secondsSinceEpoch);
    return ::_gmtime64_s(&calendar, &seconds) == 0;
}

} // namespace orvandel
