// Calendar time, as the run reports show it.
#pragma once

#include <cstdint>
#include <ctime>

namespace orvandel {

// The UTC calendar time of `secondsSinceEpoch` (seconds since 1970-01-01
// 00:00:00 UTC): fields as std::tm has them (tm_year from 1900, tm_mon from
// 0). False when the system cannot show it (far outside its range).
bool UtcCalendarTime(int64_t secondsSinceEpoch, std::tm& calendar);

} // namespace orvandel
