/*
 * Checks how SettingsNotifier splits each connected social account between the preference file and
 * a secure credential store. An account's access token, token secret and refresh token must reach
 * only the secure store, under the same key as the account, while the file keeps the other six
 * fields; a load merges the two back into the original text. The tests cover tokens left in the
 * file by older saves, a store that fails on read, write or remove, removals retried on a later
 * save or start, and quick changes interleaved with event-loop turns. Each test builds its own
 * SettingsFixture.
 */
#include <QtTest>

#include <functional>

#include "app/models/social_account.h"
#include "platform/async/event_loop.h"
#include "platform/log/debug_log.h"
#include "tests/app/providers/settings_fixture.h"

using namespace quovex::app;
using quovex::platform::InMemorySecureStore;
using quovex::platform::LogCapture;
using quovex::test::DelayedSecureStore;
using quovex::test::SettingsFixture;
using Json = nlohmann::ordered_json;

namespace {

using Connect = std::function<void(SettingsNotifier&, const QString&)>;
using Field = std::function<std::optional<QString>(const AppSettings&)>;

// Every token of these accounts starts with "tok-", so one search finds a leak.
QString accountJson(const QString& platform, const QString& token) {
    // Builds a full account whose three tokens derive from token, e.g. "A" gives tok-A,
    // tok-A-secret and tok-A-refresh, and returns its compact JSON text; the non-ASCII display
    // name also checks that UTF-8 survives the round trip.
    return QString::fromStdString(
        SocialAccount(SocialAccount::Fields{
                          .platform = platform,
                          .username = "user_" + platform,
                          .displayName = QString::fromUtf8("Ünïcode ") + platform,
                          .avatarUrl = "https://img.example/" + platform + ".png",
                          .accessToken = "tok-" + token,
                          .accessTokenSecret = "tok-" + token + "-secret",
                          .refreshToken = "tok-" + token + "-refresh",
                          .expiresAt = DateTime::utc(2031, 1, 1),
                          .connectedAt = DateTime::utc(2024, 5, 1, 12),
                      })
            .toJson()
            .dump());
}

// nlohmann's parse throws on malformed text, so a bad stored value ends the test with an
// exception.
Json parse(const QString& text) {
    return Json::parse(text.toStdString());
}

// True if any log line holds the token prefix, used to show that failure messages never echo
// credentials.
bool mentionsAToken(const QStringList& lines) {
    for (const QString& line : lines) {
        if (line.contains("tok-")) {
            return true;
        }
    }
    return false;
}

// Tests assert this exact count, so a warning repeated on each later save makes them fail.
int secureFailureLines(const LogCapture& log) {
    int count = 0;
    for (const QString& line : log.lines()) {
        count += line.contains("secure credential store") ? 1 : 0;
    }
    return count;
}

}  // namespace

// Registers the callable column types so QTest data rows can carry them.
Q_DECLARE_METATYPE(Connect)
Q_DECLARE_METATYPE(Field)

class SettingsAccountTokensTest : public QObject {
    Q_OBJECT
  private slots:
    // One row per account kind: the connect call, the getter that reads the account back, and the
    // key under which the file and the secure store both keep it.
    void connectedTokensGoToTheSecureStore_data() {
        QTest::addColumn<Connect>("connect");
        QTest::addColumn<Field>("field");
        QTest::addColumn<QString>("key");
        QTest::newRow("twitter") << Connect([](auto& n, auto& j) { n.connectTwitterAccount(j); })
                                 << Field([](auto& s) { return s.twitterAccountJson(); })
                                 << "settings_twitter_account";
        QTest::newRow("linkedin") << Connect([](auto& n, auto& j) { n.connectLinkedInAccount(j); })
                                  << Field([](auto& s) { return s.linkedInAccountJson(); })
                                  << "settings_linkedin_account";
        QTest::newRow("reddit") << Connect([](auto& n, auto& j) { n.connectRedditAccount(j); })
                                << Field([](auto& s) { return s.redditAccountJson(); })
                                << "settings_reddit_account";
    }
    void connectedTokensGoToTheSecureStore() {
        QFETCH(Connect, connect);
        QFETCH(Field, field);
        QFETCH(QString, key);
        // key.section('_', 1, 1) takes the text between the first and second underscores, the
        // platform part of the key, so the account matches its row.
        const QString account = accountJson(key.section('_', 1, 1), "A");
        SettingsFixture f;
        f.start();
        connect(f.notifier(), account);
        // Connecting updates the in-memory settings at once, before any save.
        QCOMPARE(field(f.settings()), account);
        f.flush();

        // The whole file is searched, not just this key, so a token written anywhere fails the
        // test; the bytes are printed on failure.
        QVERIFY2(!f.fileBytes().contains("tok-"), f.fileBytes().constData());
        const Json stored = parse(QString::fromStdString(f.file().at(key.toStdString())));
        // Six fields remain once the three token fields are stripped.
        QCOMPARE(stored.size(), std::size_t(6));
        QCOMPARE(stored.at("username").get<std::string>(),
                 "user_" + key.section('_', 1, 1).toStdString());
        // The secure entry is a JSON object holding just the tokens.
        const Json tokens = parse(f.secure->entries().value(key));
        QCOMPARE(tokens.at("accessToken").get<std::string>(), "tok-A");
        QCOMPARE(tokens.at("accessTokenSecret").get<std::string>(), "tok-A-secret");
        QCOMPARE(tokens.at("refreshToken").get<std::string>(), "tok-A-refresh");

        // After a restart the file part and the secure part merge back into text identical to what
        // was connected.
        f.restart();
        QCOMPARE(field(f.settings()), account);
    }

    // Accounts whose tokens still sit in the file from older saves load unchanged, and the next
    // save, triggered by an unrelated setter, moves the tokens out of the file.
    void legacyTokensAreReadAndMovedByTheNextSave() {
        const QString twitter = accountJson("twitter", "T");
        const QString discord = accountJson("discord", "D");
        SettingsFixture f;
        f.writeFile({{"settings_twitter_account", twitter.toStdString()},
                     {"settings_discord_account", discord.toStdString()}});
        f.start();
        QCOMPARE(f.settings().twitterAccountJson(), twitter);
        QCOMPARE(f.settings().discordAccountJson(), discord);

        // Any change starts a full save, which migrates every account found with tokens in the
        // file.
        f.notifier().setDarkTheme(false);
        f.flush();
        QVERIFY2(!f.fileBytes().contains("tok-"), f.fileBytes().constData());
        QVERIFY(f.secure->entries().contains("settings_twitter_account"));
        QVERIFY(f.secure->entries().contains("settings_discord_account"));

        f.restart();
        QCOMPARE(f.settings().twitterAccountJson(), twitter);
        QCOMPARE(f.settings().discordAccountJson(), discord);
    }

    // Once the store fails, a newly connected account keeps its tokens only in memory and its key
    // leaves the file entirely.
    void aFailingSecureStoreKeepsNewTokensInMemoryOnly() {
        const QString first = accountJson("twitter", "first");
        const QString second = accountJson("twitter", "second");
        SettingsFixture f;
        f.start();
        f.notifier().connectTwitterAccount(first);
        f.flush();
        // From here on every secure store call fails until clearFailure.
        f.secure->failWith("no keychain service");
        LogCapture log;

        f.notifier().connectTwitterAccount(second);
        f.notifier().connectLinkedInAccount(accountJson("linkedin", "L"));
        f.flush();
        // A second save after the failure must not repeat the warning or write the accounts back.
        f.notifier().setDarkTheme(false);
        f.flush();
        QCOMPARE(f.settings().twitterAccountJson(), second);
        QVERIFY2(!f.fileBytes().contains("tok-"), f.fileBytes().constData());
        // Not the new account without its tokens, nor the old one beside the new tokens.
        QVERIFY(!f.file().contains("settings_twitter_account"));
        QVERIFY(!f.file().contains("settings_linkedin_account"));
        // Two failing saves produce a single warning line.
        QCOMPARE(secureFailureLines(log), 1);
        QVERIFY(!mentionsAToken(log.lines()));

        f.secure->clearFailure();
        f.restart();
        // After a restart with a working store neither account returns, while the saved dark-theme
        // change shows the rest of the save did land.
        QVERIFY(!f.settings().twitterAccountJson());
        QVERIFY(!f.settings().linkedInAccountJson());
        QCOMPARE(f.settings().useDarkTheme(), false);
    }

    // When the store cannot take legacy tokens, the file keeps them where they are; a later save
    // with a working store completes the move.
    void aFailedMigrationKeepsTheLegacyTokens() {
        const QString legacy = accountJson("twitter", "legacy");
        SettingsFixture f;
        f.writeFile({{"settings_twitter_account", legacy.toStdString()}});
        f.secure->failWith("no keychain service");
        LogCapture log;
        f.start();
        f.notifier().setDarkTheme(false);
        f.flush();
        // Kept exactly, tokens included, while they have nowhere else to go.
        QCOMPARE(QString::fromStdString(f.file().at("settings_twitter_account")), legacy);
        QCOMPARE(secureFailureLines(log), 1);
        QVERIFY(!mentionsAToken(log.lines()));

        f.secure->clearFailure();
        f.notifier().setDarkTheme(true);
        f.flush();
        QVERIFY2(!f.fileBytes().contains("tok-"), f.fileBytes().constData());
        f.restart();
        QCOMPARE(f.settings().twitterAccountJson(), legacy);
    }

    // A load whose secure read fails yields the account without its tokens; saving that token-less
    // copy must not delete the entry the store still holds.
    void tokensUnreadableAtLoadStayInTheSecureStore() {
        const QString account = accountJson("twitter", "A");
        SettingsFixture f;
        f.start();
        f.notifier().connectTwitterAccount(account);
        f.stop();

        f.secure->failWith("keychain locked");
        LogCapture log;
        f.start();
        const std::optional<QString> loaded = f.settings().twitterAccountJson();
        // The account is present but carries no token text.
        QVERIFY(loaded && !loaded->contains("tok-"));
        QCOMPARE(secureFailureLines(log), 1);
        // The store answers again: saving the account as loaded must not drop its entry.
        f.secure->clearFailure();
        f.notifier().setDarkTheme(false);
        f.flush();
        // The entry survives a save made while only the token-less copy was in memory.
        QVERIFY(f.secure->entries().contains("settings_twitter_account"));

        f.restart();
        // A load with the store answering again restores the full account, tokens included.
        QCOMPARE(f.settings().twitterAccountJson(), account);
    }

    // Disconnecting removes the file key and the secure entry of that account alone; once the last
    // account goes, the store is empty.
    void disconnectingRemovesTheSecureEntry() {
        SettingsFixture f;
        f.start();
        f.notifier().connectTwitterAccount(accountJson("twitter", "T"));
        f.notifier().connectRedditAccount(accountJson("reddit", "R"));
        f.flush();
        f.notifier().disconnectTwitterAccount();
        QVERIFY(!f.settings().twitterAccountJson());
        f.flush();
        QVERIFY(!f.file().contains("settings_twitter_account"));
        QVERIFY(!f.secure->entries().contains("settings_twitter_account"));
        QVERIFY(f.secure->entries().contains("settings_reddit_account"));

        f.notifier().disconnectRedditAccount();
        f.flush();
        QVERIFY(f.secure->entries().isEmpty());
    }

    // A stale secure entry under the same key must not be merged into an account connected without
    // tokens.
    void anAccountWithoutTokensPicksUpNoEarlierTokens() {
        const QString tokenless = R"({"platform":"twitter","username":"u"})";
        SettingsFixture f;
        quovex::test::awaitTask(
            f.secure->write("settings_twitter_account", R"({"accessToken":"tok-stale"})"));
        f.start();
        f.notifier().connectTwitterAccount(tokenless);
        f.restart();
        // Read back exactly as connected, so no stale token was merged in.
        QCOMPARE(f.settings().twitterAccountJson(), tokenless);
    }

    // Reset clears every secure entry. When the store fails, the file still loses the accounts and
    // the failure is logged as removals left for a later load or save.
    void resetRemovesEveryEntryEvenWhenTheStoreFails() {
        SettingsFixture f;
        f.start();
        f.notifier().connectTwitterAccount(accountJson("twitter", "T"));
        f.notifier().connectLinkedInAccount(accountJson("linkedin", "L"));
        f.flush();
        quovex::test::awaitTask(f.notifier().resetToDefaults());
        QVERIFY(f.secure->entries().isEmpty());

        f.notifier().connectTwitterAccount(accountJson("twitter", "T"));
        f.flush();
        f.secure->failWith("no keychain service");
        LogCapture log;
        quovex::test::awaitTask(f.notifier().resetToDefaults());
        // The in-memory reset completes even though the store failed.
        QVERIFY(f.settings() == AppSettings::defaults());
        QVERIFY(!f.file().contains("settings_twitter_account"));
        QCOMPARE(secureFailureLines(log), 1);
        QVERIFY(log.contains("until a later load or save removes them"));

        // The tokens outlive the failure only until the store works again.
        f.secure->clearFailure();
        f.restart();
        // The restart with a working store carries out the removals the failed reset left pending.
        QVERIFY(f.secure->entries().isEmpty());
        QVERIFY(!f.fileBytes().contains("tok-"));
    }

    // Four combinations of how the old account goes and when the store works again.
    void tokensTheStoreCouldNotRemoveAreRemovedLater_data() {
        QTest::addColumn<bool>("replaced");   // by a new account, else disconnected
        QTest::addColumn<bool>("restarted");  // before the store works again
        QTest::newRow("disconnected, next save") << false << false;
        QTest::newRow("disconnected, next start") << false << true;
        QTest::newRow("replaced, next save") << true << false;
        QTest::newRow("replaced, next start") << true << true;
    }
    // The old tokens stay in the secure store through the failure, never in the file, and are
    // removed once the store works, whether the next chance is a save or a fresh start.
    void tokensTheStoreCouldNotRemoveAreRemovedLater() {
        QFETCH(bool, replaced);
        QFETCH(bool, restarted);
        SettingsFixture f;
        f.start();
        f.notifier().connectTwitterAccount(accountJson("twitter", "old"));
        f.flush();
        f.secure->failWith("keychain locked");
        LogCapture log;
        if (replaced) {
            f.notifier().connectTwitterAccount(accountJson("twitter", "new"));
        } else {
            f.notifier().disconnectTwitterAccount();
        }
        f.flush();
        QCOMPARE(secureFailureLines(log), 1);
        // The messages differ: a replacement's new tokens live in memory only, while a
        // disconnect's removal is put off.
        QVERIFY(log.contains(replaced ? "kept for this run only" : "until a later load or save"));
        QVERIFY(f.secure->entries().value("settings_twitter_account").contains("tok-old"));
        QVERIFY(!f.fileBytes().contains("tok-"));

        // Restarting while the store still fails must keep the pending removal for the next start.
        if (restarted) {
            f.restart();
        }
        f.secure->clearFailure();
        if (restarted) {
            f.restart();
        } else {
            f.notifier().setDarkTheme(false);
            f.flush();
        }
        QVERIFY(!f.secure->entries().value("settings_twitter_account").contains("tok-old"));
        // Once the removals succeed, that bookkeeping key is absent from the file.
        QVERIFY(!f.file().contains("quovex.pendingSecureRemovals.v1"));
        // Only a replacement followed by a save leaves an entry, now holding the new tokens; in
        // the other cases no entry remains under that key.
        if (replaced && !restarted) {
            QCOMPARE(f.settings().twitterAccountJson(), accountJson("twitter", "new"));
            f.restart();
            QCOMPARE(f.settings().twitterAccountJson(), accountJson("twitter", "new"));
        } else {
            QVERIFY(!f.secure->entries().contains("settings_twitter_account"));
        }
    }

    void rapidChangesEndWithTheLatestStateOnDisk_data() {
        QTest::addColumn<bool>("delayedSecureStore");
        QTest::newRow("secure store answering at once") << false;
        QTest::newRow("secure store answering a turn later") << true;
    }
    // Setters are interleaved with event-loop turns so that saves overlap later changes. With the
    // store answering at once or a turn later, a restart must give back exactly the final
    // in-memory state.
    void rapidChangesEndWithTheLatestStateOnDisk() {
        QFETCH(bool, delayedSecureStore);
        SettingsFixture f(delayedSecureStore ? std::make_shared<DelayedSecureStore>()
                                             : std::make_shared<InMemorySecureStore>());
        f.start();
        SettingsNotifier& n = f.notifier();
        n.connectTwitterAccount(accountJson("twitter", "1"));
        n.setDarkTheme(false);
        // Running some pending events between batches lets saves begin while more changes are
        // still arriving.
        quovex::platform::processPendingEvents(1);
        n.connectTwitterAccount(accountJson("twitter", "2"));
        n.setUIFontScale(0.9);
        n.setAnonymousTenantId(QString("acme"));
        quovex::platform::processPendingEvents(2);
        n.disconnectTwitterAccount();
        n.connectLinkedInAccount(accountJson("linkedin", "1"));
        n.setDarkTheme(true);
        quovex::platform::processPendingEvents(1);
        n.connectTwitterAccount(accountJson("twitter", "3"));
        n.setAnonymousTenantId(std::nullopt);
        n.setDefaultShareMessage("last");
        const AppSettings latest = f.settings();
        QCOMPARE(latest.twitterAccountJson(), accountJson("twitter", "3"));

        f.restart();
        QVERIFY(f.settings() == latest);
        QVERIFY2(!f.fileBytes().contains("tok-"), f.fileBytes().constData());
        // One entry for each account still connected at the end.
        QCOMPARE(f.secure->entries().size(), 2);
    }
};

QTEST_GUILESS_MAIN(SettingsAccountTokensTest)
#include "test_settings_account_tokens.moc"
