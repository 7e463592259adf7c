#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include "platform/prefs/preference_store.h"
#include "tests/support/await_task.h"
#include "tests/support/deep_json.h"

using namespace quovex::platform;
using quovex::test::awaitTask;

namespace {

std::shared_ptr<PreferenceStore> openAt(const QString& path) {
    return awaitTask(PreferenceStore::open(path));
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

using Write = std::function<QCoro::Task<void>(PreferenceStore&)>;
using Check = std::function<bool(const PreferenceStore&)>;

}  // namespace

Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(Check)

class PreferenceStoreTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath("config/preferences.json");
    }

    void eachTypeSurvivesAReopen_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<Check>("check");
        QTest::newRow("bool") << Write([](PreferenceStore& s) {
            return s.setBool("settings_dark_theme", false);
        }) << Check([](const PreferenceStore& s) {
            return s.getBool("settings_dark_theme") == false;
        });
        QTest::newRow("int") << Write([](PreferenceStore& s) {
            return s.setInt("settings_auto_refresh_interval", 300);
        }) << Check([](const PreferenceStore& s) {
            return s.getInt("settings_auto_refresh_interval") == 300;
        });
        QTest::newRow("large int")
            << Write([](PreferenceStore& s) { return s.setInt("cache_at_ms", 1735689600123); })
            << Check([](const PreferenceStore& s) {
                   return s.getInt("cache_at_ms") == 1735689600123;
               });
        QTest::newRow("double with a whole value")
            << Write([](PreferenceStore& s) { return s.setDouble("settings_ui_font_scale", 1.0); })
            << Check([](const PreferenceStore& s) {
                   return s.getDouble("settings_ui_font_scale") == 1.0;
               });
        QTest::newRow("double") << Write([](PreferenceStore& s) {
            return s.setDouble("settings_default_grid_zoom", 0.35);
        }) << Check([](const PreferenceStore& s) {
            return s.getDouble("settings_default_grid_zoom") == 0.35;
        });
        QTest::newRow("string with unicode and quotes") << Write([](PreferenceStore& s) {
            return s.setString("settings_share_message", QString::fromUtf8("Check \"this\" – ✓"));
        }) << Check([](const PreferenceStore& s) {
            return s.getString("settings_share_message") == QString::fromUtf8("Check \"this\" – ✓");
        });
        QTest::newRow("empty string") << Write([](PreferenceStore& s) {
            return s.setString("settings_anonymous_tenant_id", "");
        }) << Check([](const PreferenceStore& s) {
            return s.getString("settings_anonymous_tenant_id") == QString("");
        });
        QTest::newRow("string list") << Write([](PreferenceStore& s) {
            return s.setStringList("quovex.projectNames.v1", {"demo", "shots", ""});
        }) << Check([](const PreferenceStore& s) {
            return s.getStringList("quovex.projectNames.v1") == QStringList({"demo", "shots", ""});
        });
        QTest::newRow("empty string list") << Write([](PreferenceStore& s) {
            return s.setStringList("quovex.projectNames.v1", {});
        }) << Check([](const PreferenceStore& s) {
            return s.getStringList("quovex.projectNames.v1") == QStringList();
        });
    }

    void eachTypeSurvivesAReopen() {
        QFETCH(Write, write);
        QFETCH(Check, check);
        auto store = openAt(path_);
        awaitTask(write(*store));
        QVERIFY(check(*store));
        store.reset();
        QVERIFY(check(*openAt(path_)));
    }

    void aMissingFileIsAnEmptyStore() {
        auto store = openAt(path_);
        QVERIFY(store->keys().isEmpty());
        QCOMPARE(store->getBool("settings_dark_theme"), std::nullopt);
        QCOMPARE(store->getStringList("quovex.projectNames.v1"), std::nullopt);
        QVERIFY(!QFile::exists(path_));
    }

    void readingAnotherTypeRaises_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<Check>("wrongRead");
        QTest::newRow("string read as bool")
            << Write([](PreferenceStore& s) { return s.setString("k", "true"); })
            << Check([](const PreferenceStore& s) { return s.getBool("k").has_value(); });
        QTest::newRow("int read as double")
            << Write([](PreferenceStore& s) { return s.setInt("k", 1); })
            << Check([](const PreferenceStore& s) { return s.getDouble("k").has_value(); });
        QTest::newRow("double read as int")
            << Write([](PreferenceStore& s) { return s.setDouble("k", 2.0); })
            << Check([](const PreferenceStore& s) { return s.getInt("k").has_value(); });
        QTest::newRow("bool read as string")
            << Write([](PreferenceStore& s) { return s.setBool("k", true); })
            << Check([](const PreferenceStore& s) { return s.getString("k").has_value(); });
        QTest::newRow("string read as string list")
            << Write([](PreferenceStore& s) { return s.setString("k", "a"); })
            << Check([](const PreferenceStore& s) { return s.getStringList("k").has_value(); });
        QTest::newRow("string list read as string")
            << Write([](PreferenceStore& s) { return s.setStringList("k", {"a"}); })
            << Check([](const PreferenceStore& s) { return s.getString("k").has_value(); });
    }

    void readingAnotherTypeRaises() {
        QFETCH(Write, write);
        QFETCH(Check, wrongRead);
        auto store = openAt(path_);
        awaitTask(write(*store));
        try {
            wrongRead(*store);
            QFAIL("no error");
        } catch (const PreferenceTypeError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith("Preference \"k\" holds "), e.what());
        }
    }

    void aListWithOtherElementsIsNotAStringList() {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeRaw(path_, "{\"names\": [\"a\", 1]}");
        auto store = openAt(path_);
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, store->getStringList("names"));
    }

    void removalDeletesTheKeyFromTheFile() {
        auto store = openAt(path_);
        awaitTask(store->setString("settings_twitter_account", "{}"));
        awaitTask(store->setBool("settings_dark_theme", true));
        awaitTask(store->remove("settings_twitter_account"));
        awaitTask(store->remove("never_set"));
        QVERIFY(!store->contains("settings_twitter_account"));
        store.reset();
        QCOMPARE(openAt(path_)->keys(), QStringList({"settings_dark_theme"}));
    }

    void aValueIsReadableBeforeItsWriteCompletes() {
        auto store = openAt(path_);
        auto write = SharedFuture<void>::fromTask(store->setInt("settings_max_cache_size", 200));
        QCOMPARE(store->getInt("settings_max_cache_size"), 200);
        QVERIFY(quovex::test::waitUntil([&] { return write.isReady(); }));
    }

    void writesReachTheFileInOrderSoTheLatestStateWins() {
        auto store = openAt(path_);
        std::vector<SharedFuture<void>> writes;
        for (int i = 0; i <= 200; ++i) {
            writes.push_back(SharedFuture<void>::fromTask(store->setInt("counter", i)));
            writes.push_back(
                SharedFuture<void>::fromTask(store->setString("last", QString::number(i))));
        }
        QVERIFY(quovex::test::waitUntil([&] {
            return std::all_of(writes.begin(), writes.end(),
                               [](const auto& w) { return w.isReady(); });
        }));
        store.reset();
        auto reopened = openAt(path_);
        QCOMPARE(reopened->getInt("counter"), 200);
        QCOMPARE(reopened->getString("last"), QStringLiteral("200"));
        // Only the file itself is left: no temporary files.
        QCOMPARE(QDir(QFileInfo(path_).absolutePath()).entryList(QDir::Files),
                 QStringList({"preferences.json"}));
    }

    void aDamagedFileReadsAsEmptyAndIsKeptAtTheNextWrite_data() {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("truncated") << QByteArray("{\"settings_dark_theme\": true, \"settings_sh");
        QTest::newRow("not json") << QByteArray("\x00\x01garbage", 9);
        QTest::newRow("a json array") << QByteArray("[\"settings_dark_theme\"]");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("nested too deep") << quovex::test::withNestedMember(
            R"({"settings_dark_theme": true})", "settings_share_message");
    }

    void aDamagedFileReadsAsEmptyAndIsKeptAtTheNextWrite() {
        QFETCH(QByteArray, damaged);
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeRaw(path_, damaged);
        auto store = openAt(path_);
        QVERIFY(store->keys().isEmpty());
        QCOMPARE(contentsOf(path_), damaged);  // nothing changes before a write
        awaitTask(store->setBool("settings_dark_theme", false));
        awaitTask(store->setBool("settings_keyboard_shortcuts", true));
        QCOMPARE(contentsOf(path_ + ".corrupt"), damaged);
        store.reset();
        auto reopened = openAt(path_);
        QCOMPARE(reopened->getBool("settings_dark_theme"), false);
        QCOMPARE(reopened->getBool("settings_keyboard_shortcuts"), true);
    }

    void unfinishedWritesLeaveNothingAfterTheNextOpen() {
        // What a write killed before its rename leaves, beside files not ours.
        QDir().mkpath(QFileInfo(path_).absolutePath());
        const QString stale = path_ + ".quovex-save-Ab12Cd";
        const QStringList notOurs{path_ + ".backup", path_ + ".quovex-save-notours",
                                  path_ + ".corrupt"};
        writeRaw(path_, R"({"settings_dark_theme": false})");
        const QStringList leftOver = notOurs + QStringList{stale};
        for (const QString& file : leftOver) {
            writeRaw(file, "{\"half\": ");
        }
        auto store = openAt(path_);
        QVERIFY(!QFile::exists(stale));
        for (const QString& file : notOurs) {
            QVERIFY2(QFile::exists(file), qPrintable(file));
        }
        QCOMPARE(store->getBool("settings_dark_theme"), false);
        awaitTask(store->setBool("settings_dark_theme", true));
        QCOMPARE(QDir(QFileInfo(path_).path()).entryList(QDir::Files).size(), notOurs.size() + 1);
    }

    void aNonFiniteDoubleIsRefused() {
        auto store = openAt(path_);
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            store->setDouble("zoom", std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(!store->contains("zoom"));
    }

    void aFailedWriteReachesTheCaller() {
        writeRaw(dir_->filePath("blocker"), "a file where the directory should be");
        auto store = openAt(dir_->filePath("blocker/preferences.json"));
        QVERIFY_THROWS_EXCEPTION(PreferenceFileError,
                                 awaitTask(store->setBool("settings_dark_theme", true)));
        QCOMPARE(store->getBool("settings_dark_theme"), true);
    }

    void anExistingFileThatCannotBeReadFailsTheOpen() {
        QDir().mkpath(path_);  // a directory in the file's place
        QVERIFY_THROWS_EXCEPTION(PreferenceFileError, openAt(path_));
    }

    void theDefaultLocationIsTheApplicationConfigDirectory() {
        const QString path = PreferenceStore::defaultFilePath();
        QVERIFY(
            path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
        QVERIFY(path.endsWith("/preferences.json"));
    }

  private:
    std::optional<QTemporaryDir> dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(PreferenceStoreTest)
#include "test_preference_store.moc"
