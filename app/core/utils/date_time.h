#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace quovex::app {

// A point in time with microsecond precision that remembers whether it is
// read in UTC or in the local time zone. Equality needs the same instant and
// the same flag; ordering compares the instants only.
class DateTime {
  public:
    // The instants a DateTime holds: up to 100,000,000 days either side of
    // the epoch (years -271821 to 275760).
    static constexpr qint64 MAX_MICROSECONDS_SINCE_EPOCH = 100'000'000LL * 86'400'000'000LL;

    // The epoch, in UTC.
    DateTime() = default;

    static DateTime now();
    static DateTime nowUtc();
    static DateTime fromMicrosecondsSinceEpoch(qint64 microseconds, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(qint64 milliseconds, bool isUtc = false);

    // Calendar fields read in the local time zone, or in UTC. Values out of
    // range carry over (month 13 is January of the next year, day 0 the last
    // day of the month before).
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);

    // ISO 8601 in the forms toIso8601String writes, in basic or extended
    // form, with a "T" or a space between date and time, optional time parts,
    // a fraction of any length (cut to microseconds) and an optional "Z" or
    // offset. Without either the text is local time. An instant outside the
    // range above does not parse.
    static std::optional<DateTime> tryParse(QStringView text);
    // As tryParse; throws std::invalid_argument for a text that does not parse.
    static DateTime parse(QStringView text);

    qint64 microsecondsSinceEpoch() const { return micros_; }
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return utc_; }

    DateTime toUtc() const { return DateTime(micros_, true); }
    DateTime toLocal() const { return DateTime(micros_, false); }
    DateTime addMicroseconds(qint64 microseconds) const;
    qint64 microsecondsUntil(const DateTime& later) const { return later.micros_ - micros_; }

    // Calendar fields in this value's own zone.
    int year() const { return fields().year; }
    int month() const { return fields().month; }
    int day() const { return fields().day; }
    int hour() const { return fields().hour; }
    int minute() const { return fields().minute; }
    int second() const { return fields().second; }
    int millisecond() const { return fields().millisecond; }
    int microsecond() const { return fields().microsecond; }

    // 2024-05-01T13:45:07.250, microseconds appended only when not zero, a
    // trailing "Z" for UTC and no offset for local time.
    QString toIso8601String() const;

    bool isBefore(const DateTime& other) const { return micros_ < other.micros_; }
    bool isAfter(const DateTime& other) const { return micros_ > other.micros_; }
    bool isAtSameMomentAs(const DateTime& other) const { return micros_ == other.micros_; }

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend std::weak_ordering operator<=>(const DateTime& a, const DateTime& b) {
        return a.micros_ <=> b.micros_;
    }

  private:
    struct Fields {
        int year;
        int month;
        int day;
        int hour;
        int minute;
        int second;
        int millisecond;
        int microsecond;
    };

    DateTime(qint64 micros, bool utc) : micros_(micros), utc_(utc) {}
    Fields fields() const;

    qint64 micros_ = 0;
    bool utc_ = true;
};

}  // namespace quovex::app
