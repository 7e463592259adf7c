// AsyncValue on its own: the branch when() takes, and equality.
#include <QtTest>

#include "platform/state/async_value.h"

using namespace quovex::platform::state;

Q_DECLARE_METATYPE(AsyncValue<int>)
Q_DECLARE_METATYPE(WhenOptions)

class AsyncValueTest : public QObject {
    Q_OBJECT
  private slots:
    // Each row pairs a value and options with the branch name when() should pick. With default
    // options, a refreshing value shows its data and a reloading value shows loading.
    // skipLoadingOnRefresh = false and skipLoadingOnReload = true swap those two cases. skipError
    // makes an error that has earlier data show the data.
    void whenPicksTheBranch_data() {
        QTest::addColumn<AsyncValue<int>>("value");
        QTest::addColumn<WhenOptions>("options");
        QTest::addColumn<QString>("branch");
        // One error instance is shared by the error rows, so the copyWithPrevious rows carry the
        // same exception.
        const auto error = AsyncValue<int>::error(std::make_exception_ptr(std::runtime_error("e")));
        const auto data = AsyncValue<int>::data(1);
        // A true flag gives the refreshing state and a false flag gives the reloading state, as
        // the row names and the expected branches show. Both keep data(1) as the earlier value.
        const auto refreshing = AsyncValue<int>::loading().copyWithPrevious(data, true);
        const auto reloading = AsyncValue<int>::loading().copyWithPrevious(data, false);
        QTest::newRow("loading") << AsyncValue<int>::loading() << WhenOptions{} << "loading";
        QTest::newRow("data") << data << WhenOptions{} << "data";
        QTest::newRow("error") << error << WhenOptions{} << "error";
        QTest::newRow("refreshing shows data") << refreshing << WhenOptions{} << "data";
        QTest::newRow("refreshing not skipped")
            << refreshing << WhenOptions{.skipLoadingOnRefresh = false} << "loading";
        QTest::newRow("reloading shows loading") << reloading << WhenOptions{} << "loading";
        QTest::newRow("reloading skipped")
            << reloading << WhenOptions{.skipLoadingOnReload = true} << "data";
        QTest::newRow("error after data")
            << error.copyWithPrevious(data) << WhenOptions{} << "error";
        QTest::newRow("error after data, skipped")
            << error.copyWithPrevious(data) << WhenOptions{.skipError = true} << "data";
    }

    // Each callback returns its own branch name, so the returned string records which callback
    // when() ran. The error callback here takes a QString as a second argument.
    void whenPicksTheBranch() {
        QFETCH(AsyncValue<int>, value);
        QFETCH(WhenOptions, options);
        QFETCH(QString, branch);
        const QString taken =
            value.when([](const int&) { return QStringLiteral("data"); },
                       [](std::exception_ptr, const QString&) { return QStringLiteral("error"); },
                       [] { return QStringLiteral("loading"); }, options);
        QCOMPARE(taken, branch);
    }

    void equalityComparesKindLoadingValueAndError() {
        const auto e = std::make_exception_ptr(std::runtime_error("e"));
        QVERIFY(AsyncValue<int>::data(1) == AsyncValue<int>::data(1));
        QVERIFY(!(AsyncValue<int>::data(1) == AsyncValue<int>::data(2)));
        QVERIFY(AsyncValue<int>::loading() == AsyncValue<int>::loading());
        QVERIFY(!(AsyncValue<int>::loading() == AsyncValue<int>::data(1)));
        // Error values compare by exception_ptr identity. Two pointers made separately from equal
        // messages are unequal, as the next check expects.
        QVERIFY(AsyncValue<int>::error(e) == AsyncValue<int>::error(e));
        QVERIFY(!(AsyncValue<int>::error(e) ==
                  AsyncValue<int>::error(std::make_exception_ptr(std::runtime_error("e")))));
        const auto data = AsyncValue<int>::data(1);
        // Refreshing data and reloading with the same value are different states.
        QVERIFY(!(AsyncValue<int>::loading().copyWithPrevious(data, true) ==
                  AsyncValue<int>::loading().copyWithPrevious(data, false)));
    }
};

QTEST_GUILESS_MAIN(AsyncValueTest)
#include "test_async_value.moc"
