/*
 * Stores an instant as signed microseconds since the Unix epoch plus a UTC-or-local flag, and does
 * its own proleptic Gregorian arithmetic instead of reading calendar fields from QDateTime.
 * Building from fields runs naiveMicros and, for local values, localToUtc; reading fields runs the
 * reverse through localOffsetMicros and civilFromDays. Local offsets come from a per-thread
 * LocalZone that caches the span between the system zone's transitions. tryParse walks the text
 * once with IsoReader, checks the ranges, then converts; toIso8601String writes the fields back in
 * a form tryParse reads.
 */
#include "app/core/utils/date_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <limits>
#include <stdexcept>
#include <utility>

namespace quovex::app {

namespace {

constexpr qint64 kMicrosPerMilli = 1000;
constexpr qint64 kMicrosPerSecond = 1000 * kMicrosPerMilli;
constexpr qint64 kMicrosPerDay = 86400 * kMicrosPerSecond;

// Rounds toward negative infinity, whereas C++ division truncates toward zero: floorDiv(-1, 1000)
// gives -1 where -1 / 1000 gives 0. Instants before the epoch therefore land in the earlier
// millisecond or day.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// The result takes the sign of b, so floorMod(-1, 12) is 11.
qint64 floorMod(qint64 a, qint64 b) {
    return a - floorDiv(a, b) * b;
}

// Days since 1970-01-01 of a proleptic Gregorian date (astronomical years).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
    // Counting years from March puts 29 February at a year's end, so the leap day needs no special
    // case; January and February count in the previous year.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // March is month 0 here, and (153*m+2)/5 gives each month's first day within that year: 0, 31,
    // 61, 92 and so on.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and the result
    // is 0.
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: it moves to the same March-based count, splits it into 400-year eras,
// then recovers the year of the era, the day of the year and the month.
void civilFromDays(qint64 z, int& year, int& month, int& day) {
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Month indexes 10 and 11 are January and February, which belong to the next civil year, hence
    // the +1.
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

bool isLeapYear(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12; tryParse checks the month before this call, so the table index stays in
// bounds.
int daysInMonth(qint64 y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Fields read as if they were UTC; out-of-range values carry over.
qint64 naiveMicros(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second,
                   qint64 millisecond, qint64 microsecond) {
    // Only the month is normalised: month 13 becomes January of year+1 and month 0 December of
    // year-1. Day and smaller fields simply add on, so day 0 is the last day of the month before.
    year += floorDiv(month - 1, 12);
    month = floorMod(month - 1, 12) + 1;
    const qint64 days = daysFromCivil(year, month, 1) + day - 1;
    return days * kMicrosPerDay + ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond +
           millisecond * kMicrosPerMilli + microsecond;
}

// The local zone's offset stays the same between two of its transitions, so
// the last such interval is kept: times close together (a playlist's items, a
// listing) cost one zone look-up, not one each. (The C library's local time
// checks the zone file on every call.) The zone is the one in effect when
// the thread first asks.
class LocalZone {
  public:
    // The cached bounds are milliseconds, as QDateTime returns them, so the instant is floored to
    // that unit before the range test.
    qint64 offsetMicros(qint64 utcMicros) {
        const qint64 ms = floorDiv(utcMicros, kMicrosPerMilli);
        if (ms < validFrom_ || ms >= validTo_) {
            lookUp(ms);
        }
        return offsetMicros_;
    }

  private:
    void lookUp(qint64 ms) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        // An invalid system zone falls back to QDateTime local time for this instant only; the
        // bounds stay empty, so the next call looks up again.
        if (!zone_.isValid()) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
            offsetMicros_ = qint64(local.offsetFromUtc()) * kMicrosPerSecond;
            return;
        }
        offsetMicros_ = qint64(zone_.offsetFromUtc(at)) * kMicrosPerSecond;
        if (!zone_.hasTransitions()) {
            return;  // nothing known to cache; look up every time
        }
        // Adding one millisecond makes a transition exactly at this instant count as the start of
        // the interval.
        const QTimeZone::OffsetData previous = zone_.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData next = zone_.nextTransition(at);
        // With no transition known on a side, that end opens to the qint64 limit and the cached
        // offset holds to the end of the range.
        validFrom_ = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch()
                                              : std::numeric_limits<qint64>::min();
        validTo_ = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch()
                                        : std::numeric_limits<qint64>::max();
    }

    QTimeZone zone_ = QTimeZone::systemTimeZone();
    // validFrom_ above validTo_ makes every ms fail the range test, which forces a look-up on the
    // first call.
    qint64 validFrom_ = 1;  // empty until the first look-up
    qint64 validTo_ = 0;
    qint64 offsetMicros_ = 0;
};

qint64 localOffsetMicros(qint64 utcMicros) {
    // One cache per thread, so no locking is needed; each thread keeps the zone it saw at its
    // first call.
    thread_local LocalZone zone;
    return zone.offsetMicros(utcMicros);
}

// The offset depends on the UTC instant, which is not yet known, so it takes two look-ups: the
// offset at the wall time read as UTC gives a first guess, and the offset at that guess is used.
// With a steady +2 h, naive 12:00 gives 10:00 UTC, and the recheck at 10:00 agrees.
qint64 localToUtc(qint64 naive) {
    const qint64 offset = localOffsetMicros(naive - localOffsetMicros(naive));
    const qint64 utc = naive - offset;
    const qint64 offsetThere = localOffsetMicros(utc);
    // A wall time skipped by a change to summer time reads as that much later.
    return offsetThere == offset ? utc : naive - offsetThere;
}

// A cursor over the text: digitRun looks ahead without moving, and number consumes digits only
// when enough are there, so a failed read leaves the position where it was.
class IsoReader {
  public:
    explicit IsoReader(QStringView text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // The null QChar returned at the end matches no separator or digit, so accept fails there.
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    bool accept(QChar c) {
        if (peek() == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    qsizetype digitRun() const {
        qsizetype n = 0;
        while (pos_ + n < text_.size() && isDigit(text_[pos_ + n])) {
            ++n;
        }
        return n;
    }
    void skipDigits() { pos_ += digitRun(); }
    // Reads exactly count ASCII digits.
    bool number(qsizetype count, qint64& out) {
        if (digitRun() < count) {
            return false;
        }
        out = 0;
        for (qsizetype i = 0; i < count; ++i) {
            // Only ASCII digits reach this point, so subtracting '0' gives each digit's value;
            // callers ask for at most six digits, which fits qint64.
            out = out * 10 + (text_[pos_++].unicode() - '0');
        }
        return true;
    }

  private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
    QStringView text_;
    qsizetype pos_ = 0;
};

}  // namespace

DateTime DateTime::now() {
    return fromMillisecondsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), false);
}

DateTime DateTime::nowUtc() {
    return fromMillisecondsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), true);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 microseconds, bool isUtc) {
    return DateTime(microseconds, isUtc);
}

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 milliseconds, bool isUtc) {
    return DateTime(milliseconds * kMicrosPerMilli, isUtc);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second,
                         int millisecond, int microsecond) {
    return DateTime(
        localToUtc(naiveMicros(year, month, day, hour, minute, second, millisecond, microsecond)),
        false);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, int microsecond) {
    return DateTime(naiveMicros(year, month, day, hour, minute, second, millisecond, microsecond),
                    true);
}

std::optional<DateTime> DateTime::tryParse(QStringView text) {
    IsoReader in(text);
    qint64 sign = 1;
    // The leading sign applies to the year only, as in expanded ISO years.
    if (in.accept(u'-')) {
        sign = -1;
    } else {
        in.accept(u'+');
    }
    qint64 year = 0, month = 0, day = 0;
    const qsizetype run = in.digitRun();
    // Extended form is four to six year digits and then '-'. If the dash is missing, those digits
    // are already consumed and the run cannot match the basic form, so the text is rejected.
    if (run >= 4 && run <= 6 && in.number(run, year) && in.accept(u'-')) {
        if (!in.number(2, month) || !in.accept(u'-') || !in.number(2, day)) {
            return std::nullopt;
        }
    } else if (run >= 8 && run <= 10) {
        if (!in.number(run - 4, year) || !in.number(2, month) || !in.number(2, day)) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    year *= sign;

    qint64 hour = 0, minute = 0, second = 0, micro = 0;
    bool hasZone = false;
    qint64 zoneMicros = 0;
    // Without 'T' or a space the text is a date only, read as local midnight with no zone.
    if (in.accept(u'T') || in.accept(u' ')) {
        if (!in.number(2, hour)) {
            return std::nullopt;
        }
        // Colons are optional, so 13:45:07 and 134507 both parse, but a colon must be followed by
        // two digits.
        const bool minuteColon = in.accept(u':');
        if (in.digitRun() >= 2) {
            in.number(2, minute);
            const bool secondColon = in.accept(u':');
            if (in.digitRun() >= 2) {
                in.number(2, second);
                if (in.accept(u'.') || in.accept(u',')) {
                    const qsizetype digits = in.digitRun();
                    if (digits == 0) {
                        return std::nullopt;
                    }
                    // The fraction is padded or cut to six digits: ".25" gives 250000 µs and
                    // ".1234567" gives 123456.
                    for (qsizetype i = 0; i < 6; ++i) {
                        qint64 digit = 0;
                        if (i < digits) {
                            in.number(1, digit);
                        }
                        micro = micro * 10 + digit;
                    }
                    // Digits beyond microseconds are cut off.
                    in.skipDigits();
                }
            } else if (secondColon) {
                return std::nullopt;
            }
        } else if (minuteColon) {
            return std::nullopt;
        }

        // A space is allowed before the zone only when a zone follows it; a trailing space is
        // rejected.
        const bool zoneSpace = in.accept(u' ');
        if (in.accept(u'Z') || in.accept(u'z')) {
            hasZone = true;
        } else if (in.peek() == u'+' || in.peek() == u'-') {
            const qint64 zoneSign = in.peek() == u'-' ? -1 : 1;
            // Consumes the sign character just peeked.
            in.accept(in.peek());
            qint64 zh = 0, zm = 0;
            if (!in.number(2, zh)) {
                return std::nullopt;
            }
            const bool zoneColon = in.accept(u':');
            if (in.digitRun() >= 2) {
                in.number(2, zm);
            } else if (zoneColon) {
                return std::nullopt;
            }
            if (zh > 23 || zm > 59) {
                return std::nullopt;
            }
            hasZone = true;
            // +02:00 gives 7200 s; the instant is the wall time minus this, so 13:45+02:00 becomes
            // 11:45Z.
            zoneMicros = zoneSign * (zh * 3600 + zm * 60) * kMicrosPerSecond;
        } else if (zoneSpace) {
            return std::nullopt;
        }
    }
    // Anything left over, such as text after the zone, rejects the whole string.
    if (!in.atEnd()) {
        return std::nullopt;
    }
    // The month bound is tested before daysInMonth uses the month as a table index; 29 February
    // passes only in a leap year.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, int(month)) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }

    // Six digits of year reach past what the type holds (and past qint64 once
    // counted in microseconds); the day is checked before that count is made.
    constexpr qint64 kMaxDays = MAX_MICROSECONDS_SINCE_EPOCH / kMicrosPerDay;
    // Year 999999 is about 365 million days, and that many days in microseconds (about 3.2e19)
    // passes the qint64 limit near 9.2e18. One spare day on each side lets a local offset bring a
    // border value back in before the exact instant check.
    const qint64 days = daysFromCivil(year, month, day);
    if (days < -kMaxDays - 1 || days > kMaxDays + 1) {
        return std::nullopt;
    }
    const qint64 naive = naiveMicros(year, month, day, hour, minute, second, 0, micro);
    // A text with a zone becomes a UTC value; one without stays local, and its flag is false.
    const qint64 instant = hasZone ? naive - zoneMicros : localToUtc(naive);
    if (instant < -MAX_MICROSECONDS_SINCE_EPOCH || instant > MAX_MICROSECONDS_SINCE_EPOCH) {
        return std::nullopt;
    }
    return DateTime(instant, hasZone);
}

DateTime DateTime::parse(QStringView text) {
    if (auto parsed = tryParse(text)) {
        return *parsed;
    }
    throw std::invalid_argument("Invalid date format: " + text.toString().toStdString());
}

qint64 DateTime::millisecondsSinceEpoch() const {
    // Floors, so -1 µs gives -1 ms, the millisecond that holds it.
    return floorDiv(micros_, kMicrosPerMilli);
}

DateTime DateTime::addMicroseconds(qint64 microseconds) const {
    return DateTime(micros_ + microseconds, utc_);
}

DateTime::Fields DateTime::fields() const {
    // A local value is shifted by the offset at its own instant before it is split into calendar
    // fields.
    const qint64 wall = utc_ ? micros_ : micros_ + localOffsetMicros(micros_);
    // floorDiv keeps rest non-negative: -1 µs in UTC is day -1 with 86,399,999,999 µs left, which
    // reads as 1969-12-31 23:59:59.999999.
    const qint64 days = floorDiv(wall, kMicrosPerDay);
    qint64 rest = wall - days * kMicrosPerDay;
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    f.microsecond = int(rest % kMicrosPerMilli);
    rest /= kMicrosPerMilli;
    f.millisecond = int(rest % 1000);
    rest /= 1000;
    f.second = int(rest % 60);
    rest /= 60;
    f.minute = int(rest % 60);
    f.hour = int(rest / 60);
    return f;
}

QString DateTime::toIso8601String() const {
    const Fields f = fields();
    QString out;
    out.reserve(32);
    // Writes the value in decimal, zero-padded to width: digits are produced lowest first into the
    // buffer, then emitted in reverse. The do-while always writes one digit, so 0 at width 2 gives
    // "00".
    const auto digits = [&out](int value, int width) {
        char16_t buffer[12];
        int n = 0;
        do {
            buffer[n++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value > 0 || n < width);
        while (n > 0) {
            out += QChar(buffer[--n]);
        }
    };
    const int absYear = f.year < 0 ? -f.year : f.year;
    // A four-digit year carries a sign only when negative. A wider year always gets a sign and six
    // digits, and the type's range of years fits in six.
    if (f.year >= -9999 && f.year <= 9999) {
        if (f.year < 0) {
            out += u'-';
        }
        digits(absYear, 4);
    } else {
        out += f.year < 0 ? u'-' : u'+';
        digits(absYear, 6);
    }
    const std::pair<char16_t, int> twoDigitParts[] = {
        {u'-', f.month}, {u'-', f.day}, {u'T', f.hour}, {u':', f.minute}, {u':', f.second}};
    for (const auto& [separator, value] : twoDigitParts) {
        out += QChar(separator);
        digits(value, 2);
    }
    out += u'.';
    digits(f.millisecond, 3);
    // Microseconds, when present, add three more fraction digits: 250 ms and 7 µs give .250007.
    if (f.microsecond != 0) {
        digits(f.microsecond, 3);
    }
    // A local value carries no offset, so its text reads back as local time in whatever zone
    // parses it.
    if (utc_) {
        out += u'Z';
    }
    return out;
}

}  // namespace quovex::app
