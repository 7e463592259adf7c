#pragma once

#include <QString>

#include <optional>

#include "app/core/utils/date_time.h"

namespace quovex::platform {
class Clock;
}

namespace quovex::app {

// The time from `time` to `now` in whole days, hours and minutes, each
// truncated toward zero. A time after `now` (a clock ahead of ours) counts
// as `now`.
struct Elapsed {
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
};
Elapsed elapsedUntil(const DateTime& time, const DateTime& now);

// The clock's wall time as the labels compare it.
DateTime labelNow(const platform::Clock& clock);

// A space row's date: "-", minutes or hours today, days this week, then
// weeks, months and years ago.
QString spaceRowDate(const std::optional<DateTime>& time, const DateTime& now);
// An item row's date: "-", minutes or hours today, days this week, then
// month/day/year read in the time's own zone (3/5/2024).
QString itemRowDate(const std::optional<DateTime>& time, const DateTime& now);
// The detail pane's date: "N/A", "just now", minutes, hours, days, months,
// years ago.
QString relativeDate(const std::optional<DateTime>& time, const DateTime& now);
// The year-month-day part of the time in its own zone, or "N/A".
QString isoDatePart(const std::optional<DateTime>& time);

}  // namespace quovex::app
