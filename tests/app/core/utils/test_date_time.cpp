/*
 * Pins down DateTime's ISO 8601 formatting and parsing, its field accessors, arithmetic and
 * comparisons, under a POSIX TZ rule set in initTestCase so that local times are predictable.
 * Data-driven slots pair values with their expected text; parsing checks both the instant and the
 * UTC flag, because equality also compares the flag. Texts that must be refused are tried on both
 * tryParse (empty optional) and parse (std::invalid_argument).
 */
#include <QtTest>

#include "app/core/utils/date_time.h"

using quovex::app::DateTime;

namespace quovex::app {
// QTest finds this overload by argument-dependent lookup in DateTime's namespace and uses it to
// print both sides when a QCOMPARE of DateTime values fails.
char* toString(const DateTime& time) {
    return QTest::toString(time.toIso8601String());
}
}  // namespace quovex::app

namespace {
// One hour in microseconds: 3600 s × 1000 ms × 1000 µs = 3,600,000,000, which does not fit in 32
// bits, hence the LL.
constexpr qint64 kHour = 3600LL * 1000 * 1000;
}

// Runs in a fixed zone with daylight saving time (New York rules as a POSIX
// TZ string, so that no zone database is needed): winter UTC-5, summer UTC-4.
class DateTimeTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        qputenv("TZ", "EST5EDT,M3.2.0,M11.1.0");
        // tzset makes the C library reread TZ, so the new rule applies to every later local
        // conversion in this process.
        tzset();
    }

    void formatsIso8601_data() {
        QTest::addColumn<DateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("utc, milliseconds")
            << DateTime::utc(2024, 5, 1, 13, 45, 7, 250) << "2024-05-01T13:45:07.250Z";
        QTest::newRow("utc, microseconds")
            << DateTime::utc(2024, 5, 1, 13, 45, 7, 250, 5) << "2024-05-01T13:45:07.250005Z";
        QTest::newRow("local has no offset")
            << DateTime::local(2024, 5, 1, 13, 45, 7, 250) << "2024-05-01T13:45:07.250";
        QTest::newRow("local, zero fraction")
            << DateTime::local(2024, 1, 2, 3, 4, 5) << "2024-01-02T03:04:05.000";
        // A default DateTime is the epoch itself, flagged UTC.
        QTest::newRow("the epoch") << DateTime() << "1970-01-01T00:00:00.000Z";
        QTest::newRow("before the epoch")
            << DateTime::fromMicrosecondsSinceEpoch(-1, true) << "1969-12-31T23:59:59.999999Z";
        // Years are padded to four digits, negative years carry a minus, and years past 9999 take
        // six digits with a plus sign.
        QTest::newRow("short year") << DateTime::utc(5, 3, 1) << "0005-03-01T00:00:00.000Z";
        QTest::newRow("negative year") << DateTime::utc(-1, 3, 1) << "-0001-03-01T00:00:00.000Z";
        QTest::newRow("six-digit year")
            << DateTime::utc(10000, 1, 1) << "+010000-01-01T00:00:00.000Z";
        // 16:00 UTC on 15 July is 12:00 summer time (UTC-4); local text carries no offset.
        QTest::newRow("local summer time is read back in local time")
            << DateTime::fromMicrosecondsSinceEpoch(
                   DateTime::utc(2024, 7, 15, 16).microsecondsSinceEpoch(), false)
            << "2024-07-15T12:00:00.000";
    }
    void formatsIso8601() {
        QFETCH(DateTime, time);
        QFETCH(QString, text);
        QCOMPARE(time.toIso8601String(), text);
    }

    void parsesIso8601_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<DateTime>("expected");
        QTest::newRow("utc") << "2024-05-01T13:45:07.250Z"
                             << DateTime::utc(2024, 5, 1, 13, 45, 7, 250);
        QTest::newRow("utc, microseconds")
            << "2024-05-01T13:45:07.250005Z" << DateTime::utc(2024, 5, 1, 13, 45, 7, 250, 5);
        // The seventh fraction digit is dropped, not rounded: .1234569 gives 123 ms 456 µs.
        QTest::newRow("fraction cut to microseconds")
            << "2024-05-01T13:45:07.1234569Z" << DateTime::utc(2024, 5, 1, 13, 45, 7, 123, 456);
        // Winter noon local is 17:00 UTC (UTC-5); summer noon is 16:00 UTC (UTC-4).
        QTest::newRow("no offset is local, winter")
            << "2024-01-15T12:00:00.000"
            << DateTime::fromMicrosecondsSinceEpoch(
                   DateTime::utc(2024, 1, 15, 17).microsecondsSinceEpoch());
        QTest::newRow("no offset is local, summer")
            << "2024-07-15T12:00:00"
            << DateTime::fromMicrosecondsSinceEpoch(
                   DateTime::utc(2024, 7, 15, 16).microsecondsSinceEpoch());
        QTest::newRow("offset gives utc")
            << "2024-05-01T15:45:07+02:00" << DateTime::utc(2024, 5, 1, 13, 45, 7);
        // 08:15:07.5 at -05:30 plus 5 h 30 min gives 13:45:07.5 UTC.
        QTest::newRow("negative offset without colon")
            << "2024-05-01T08:15:07.5-0530" << DateTime::utc(2024, 5, 1, 13, 45, 7, 500);
        // Seconds may be left out, and the offset may be hours alone: 14:00 at +01 is 13:00 UTC.
        QTest::newRow("hour-only offset") << "2024-05-01T14:00+01" << DateTime::utc(2024, 5, 1, 13);
        // A space may stand for T, a comma for the decimal point, and a lower-case z for Z.
        QTest::newRow("space and comma")
            << "2024-05-01 13:45:07,25z" << DateTime::utc(2024, 5, 1, 13, 45, 7, 250);
        QTest::newRow("basic form") << "20240501T134507Z" << DateTime::utc(2024, 5, 1, 13, 45, 7);
        QTest::newRow("date only is local midnight") << "2024-05-01" << DateTime::local(2024, 5, 1);
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << DateTime::utc(2024, 2, 29);
        QTest::newRow("negative year") << "-0001-03-01T00:00:00.000Z" << DateTime::utc(-1, 3, 1);
        QTest::newRow("six-digit year")
            << "+010000-01-01T00:00:00.000Z" << DateTime::utc(10000, 1, 1);
        // The latest instant is MAX_MICROSECONDS_SINCE_EPOCH; the earliest is its negation.
        QTest::newRow("latest instant")
            << "+275760-09-13T00:00:00.000Z"
            << DateTime::fromMicrosecondsSinceEpoch(DateTime::MAX_MICROSECONDS_SINCE_EPOCH, true);
        QTest::newRow("earliest instant")
            << "-271821-04-20T00:00:00Z"
            << DateTime::fromMicrosecondsSinceEpoch(-DateTime::MAX_MICROSECONDS_SINCE_EPOCH, true);
    }
    void parsesIso8601() {
        QFETCH(QString, text);
        QFETCH(DateTime, expected);
        const auto parsed = DateTime::tryParse(text);
        QVERIFY(parsed.has_value());
        // Instant and flag are compared apart, so a failure shows which of the two differs.
        QCOMPARE(parsed->microsecondsSinceEpoch(), expected.microsecondsSinceEpoch());
        QCOMPARE(parsed->isUtc(), expected.isUtc());
    }

    void refusesBadTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "yesterday";
        QTest::newRow("month 13") << "2024-13-01T00:00:00";
        QTest::newRow("30 February") << "2024-02-30T00:00:00";
        QTest::newRow("29 February of a common year") << "2023-02-29T00:00:00";
        QTest::newRow("hour 25") << "2024-05-01T25:00:00";
        QTest::newRow("minute 60") << "2024-05-01T13:60:00";
        QTest::newRow("empty fraction") << "2024-05-01T13:45:07.";
        QTest::newRow("zone without time") << "2024-05-01Z";
        QTest::newRow("trailing space") << "2024-05-01T13:45:07 ";
        QTest::newRow("trailing text") << "2024-05-01T13:45:07Zx";
        QTest::newRow("three-digit year") << "202-05-01";
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("２０２４-05-01");
        // Offsets must stay below 24 hours.
        QTest::newRow("offset hours out of range") << "2024-05-01T13:45:07+24:00";
        // Years beyond what the type holds; counted in microseconds they overflow.
        QTest::newRow("just after the latest instant") << "+275760-09-13T00:00:00.001Z";
        // At +00:01 the wall time lies one minute ahead of UTC, so this instant falls one minute
        // before the earliest.
        QTest::newRow("just before the earliest instant") << "-271821-04-20T00:00:00+00:01";
        QTest::newRow("largest six-digit year") << "+999999-12-31T23:59:59.999Z";
        QTest::newRow("smallest six-digit year") << "-999999-01-01T00:00:00Z";
        QTest::newRow("largest year, basic form") << "9999991231T235959Z";
    }
    void refusesBadTexts() {
        QFETCH(QString, text);
        QVERIFY(!DateTime::tryParse(text).has_value());
        // Both entry points refuse the same texts: tryParse with an empty optional, parse by
        // throwing.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, DateTime::parse(text));
    }

    void roundTripKeepsMicrosecondAndZoneFlag_data() {
        QTest::addColumn<DateTime>("time");
        QTest::newRow("utc") << DateTime::utc(2023, 11, 5, 6, 7, 8, 9, 10);
        QTest::newRow("local") << DateTime::local(2023, 11, 5, 6, 7, 8, 9, 10);
        QTest::newRow("local summer") << DateTime::local(2024, 6, 30, 23, 59, 59, 999, 999);
        // The current time is included so that the round trip must keep whatever microseconds the
        // clock gives.
        QTest::newRow("now") << DateTime::now();
        QTest::newRow("before the epoch") << DateTime::fromMicrosecondsSinceEpoch(-123456789, true);
    }
    void roundTripKeepsMicrosecondAndZoneFlag() {
        QFETCH(DateTime, time);
        // Equality compares the instant and the zone flag, so the text must carry both.
        QCOMPARE(DateTime::parse(time.toIso8601String()), time);
    }

    void fieldsAreReadInTheValuesZone() {
        const DateTime utc = DateTime::utc(2024, 7, 15, 16, 30, 0, 1, 2);
        // toLocal keeps the instant: 16:30 UTC in July becomes 12:30 summer time, with millisecond
        // and microsecond unchanged.
        const DateTime local = utc.toLocal();
        QCOMPARE(utc.hour(), 16);
        QCOMPARE(local.hour(), 12);
        QCOMPARE(local.minute(), 30);
        QCOMPARE(local.millisecond(), 1);
        QCOMPARE(local.microsecond(), 2);
        QCOMPARE(local.day(), 15);
        // 02:00 UTC on 1 March 2024 is 21:00 winter time on the day before, 29 February of the
        // leap year.
        QCOMPARE(DateTime::utc(2024, 3, 1, 2).toLocal().day(), 29);
    }

    void wallTimesAroundDaylightSavingChanges() {
        // 02:30 does not exist on 10 March 2024; it reads as 03:30 summer time.
        QCOMPARE(DateTime::local(2024, 3, 10, 2, 30).microsecondsSinceEpoch(),
                 DateTime::utc(2024, 3, 10, 7, 30).microsecondsSinceEpoch());
        // The formatted wall time is the moved one, 03:30, not the 02:30 asked for.
        QCOMPARE(DateTime::local(2024, 3, 10, 2, 30).toIso8601String(), "2024-03-10T03:30:00.000");
        // 01:30 exists twice on 3 November 2024; the first (summer time) one is taken.
        QCOMPARE(DateTime::local(2024, 11, 3, 1, 30).microsecondsSinceEpoch(),
                 DateTime::utc(2024, 11, 3, 5, 30).microsecondsSinceEpoch());
        // 03:00 on 3 November comes after the change back, so winter time (UTC-5) applies: 08:00
        // UTC.
        QCOMPARE(DateTime::local(2024, 11, 3, 3).microsecondsSinceEpoch(),
                 DateTime::utc(2024, 11, 3, 8).microsecondsSinceEpoch());
    }

    void outOfRangeFieldsCarryOver() {
        // Month 13 carries into January of the next year, day 0 is the last day of the month
        // before, and hour 24 is the next day's midnight.
        QCOMPARE(DateTime::utc(2023, 13, 1), DateTime::utc(2024, 1, 1));
        QCOMPARE(DateTime::utc(2024, 3, 0), DateTime::utc(2024, 2, 29));
        QCOMPARE(DateTime::local(2024, 5, 1, 24), DateTime::local(2024, 5, 2));
    }

    void equalityNeedsTheSameZoneFlagButOrderingDoesNot() {
        const DateTime utc = DateTime::utc(2024, 5, 1);
        const DateTime local = utc.toLocal();
        // The same instant with different flags is unequal, yet neither orders before the other,
        // since ordering looks only at the instant.
        QVERIFY(utc != local);
        QVERIFY(utc.isAtSameMomentAs(local));
        QVERIFY(!(utc < local) && !(local < utc));
        const DateTime later = utc.addMicroseconds(1);
        QVERIFY(utc < later);
        QVERIFY(later.isAfter(local));
        QVERIFY(local.isBefore(later));
        // microsecondsUntil gives the later value minus the earlier one: one microsecond here,
        // kHour for one hour below.
        QCOMPARE(utc.microsecondsUntil(later), 1);
        QCOMPARE(DateTime::utc(2024, 5, 1, 1).microsecondsUntil(DateTime::utc(2024, 5, 1, 2)),
                 kHour);
    }

    void millisecondsRoundTowardsThePast() {
        // Microseconds are floored into milliseconds: -1 µs gives -1 ms, 1999 µs gives 1 ms; the
        // other way multiplies by 1000.
        QCOMPARE(DateTime::fromMicrosecondsSinceEpoch(-1).millisecondsSinceEpoch(), -1);
        QCOMPARE(DateTime::fromMicrosecondsSinceEpoch(1999).millisecondsSinceEpoch(), 1);
        QCOMPARE(DateTime::fromMillisecondsSinceEpoch(5, true).microsecondsSinceEpoch(), 5000);
    }
};

QTEST_GUILESS_MAIN(DateTimeTest)
#include "test_date_time.moc"
