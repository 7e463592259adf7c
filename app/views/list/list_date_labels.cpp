/*
 * Turns timestamps into the short date labels of the list mode's rows and detail pane.
 * elapsedUntil measures the gap from a time to a given now in whole days, hours and minutes, where
 * each field is the total in its own unit and not a remainder. The three label functions then
 * choose a unit by those totals. spaceRowDate and itemRowDate share recentLabel for their first
 * week, and relativeDate uses thresholds of its own. The caller passes now in, usually taken once
 * from labelNow, so that the labels drawn together are measured against the same instant.
 */
#include "app/views/list/list_date_labels.h"

#include "platform/async/clock.h"

namespace quovex::app {

namespace {

constexpr qint64 kMicrosPerMinute = 60'000'000;
constexpr qint64 kMicrosPerHour = 60 * kMicrosPerMinute;
constexpr qint64 kMicrosPerDay = 24 * kMicrosPerHour;

// Builds labels such as "3h ago", with the unit directly after the number.
QString ago(qint64 count, const char* unit) {
    return QString::number(count) + QLatin1String(unit) + QStringLiteral(" ago");
}

// Today's and this week's labels, shared by both row kinds; none past a week.
std::optional<QString> recentLabel(const Elapsed& e) {
    // Because days is 0, hours here is below 24. For 90 minutes the totals are 0 days, 1 hour and
    // 90 minutes, giving "1h ago"; under an hour gives minutes, and that includes "0m ago".
    if (e.days == 0) {
        return e.hours != 0 ? ago(e.hours, "h") : ago(e.minutes, "m");
    }
    if (e.days < 7) {
        return ago(e.days, "d");
    }
    return std::nullopt;
}

}  // namespace

Elapsed elapsedUntil(const DateTime& time, const DateTime& now) {
    // Both lie within 100,000,000 days of the epoch: the difference fits in 64 bits.
    const qint64 micros = now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch();
    // A time at or after now yields all zeros, which reads as today.
    if (micros <= 0) {
        return {};
    }
    return {micros / kMicrosPerDay, micros / kMicrosPerHour, micros / kMicrosPerMinute};
}

// Only millisecond precision, as the clock reports it.
DateTime labelNow(const platform::Clock& clock) {
    return DateTime::fromMillisecondsSinceEpoch(clock.nowMs());
}

QString spaceRowDate(const std::optional<DateTime>& time, const DateTime& now) {
    if (!time) {
        return QStringLiteral("-");
    }
    const Elapsed e = elapsedUntil(*time, now);
    if (std::optional<QString> recent = recentLabel(e)) {
        return *recent;
    }
    // Days 7 to 29 count whole weeks, so 10 days is "1w ago". Days 30 to 364 count 30-day months
    // (45 days is "1mo ago"), and 365 days or more count years.
    if (e.days < 30) {
        return ago(e.days / 7, "w");
    }
    if (e.days > 364) {
        return ago(e.days / 365, "y");
    }
    return ago(e.days / 30, "mo");
}

QString itemRowDate(const std::optional<DateTime>& time, const DateTime& now) {
    if (!time) {
        return QStringLiteral("-");
    }
    if (std::optional<QString> recent = recentLabel(elapsedUntil(*time, now))) {
        return *recent;
    }
    const int year = time->year();
    // The year is padded to four digits before its sign goes in front, so year -44 reads "-0044".
    // Month and day are not padded, as in "3/5/2024".
    QString yearText = QString::number(std::abs(year)).rightJustified(4, QLatin1Char('0'));
    if (year < 0) {
        yearText.prepend(QLatin1Char('-'));
    }
    return QStringLiteral("%1/%2/%3").arg(time->month()).arg(time->day()).arg(yearText);
}

QString relativeDate(const std::optional<DateTime>& time, const DateTime& now) {
    if (!time) {
        return QStringLiteral("N/A");
    }
    const Elapsed e = elapsedUntil(*time, now);
    // These thresholds differ from spaceRowDate's: 365 days still reads "12mo ago", 31 days is
    // "1mo ago", and 30 days stays "30d ago".
    if (e.days > 365) {
        return ago(e.days / 365, "y");
    }
    if (e.days > 30) {
        return ago(e.days / 30, "mo");
    }
    if (e.days > 0) {
        return ago(e.days, "d");
    }
    if (e.hours > 0) {
        return ago(e.hours, "h");
    }
    // Under a minute, including any time after now, reads "just now".
    if (e.minutes < 1) {
        return QStringLiteral("just now");
    }
    return ago(e.minutes, "m");
}

QString isoDatePart(const std::optional<DateTime>& time) {
    if (!time) {
        return QStringLiteral("N/A");
    }
    const QString text = time->toIso8601String();
    // Keeps the text before the first 'T'. If there is none, indexOf gives -1 and QString::left of
    // a negative count returns the whole string.
    return text.left(text.indexOf(QLatin1Char('T')));
}

}  // namespace quovex::app
