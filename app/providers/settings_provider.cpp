/*
 * Keeps the app settings as notifier state, starting from the defaults, loading them from the
 * preference store at construction and writing them back after each change. Loading, saving and
 * resetting run one after another through tail_, a chain of shared futures in which each job
 * awaits the one before it and ignores its failure. Setters change the state at once and queue at
 * most one save; that save reads the state when it runs. Account JSON is split: the tokens go to
 * the secure store and the rest to the preferences, and secure entries whose removal or
 * replacement failed are listed under a preference key and removed again on the next load or save.
 * Every coroutine copies alive_ and checks it after each await, so work left running after the
 * notifier is destroyed stops without touching it.
 */
#include "app/providers/settings_provider.h"

#include <algorithm>
#include <limits>

#include "app/providers/account_tokens.h"
#include "app/providers/store_providers.h"
#include "app/services/video_thumbnail_service.h"
#include "platform/log/debug_log.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/secure_store.h"

namespace quovex::app {

namespace {

using platform::PreferenceStore;
using platform::SecureStore;

// Loading reads each value back under the same name it was saved with, so renaming a key drops
// what was stored under the old name.
const QString KEY_DEFAULT_LIST_VIEW = QStringLiteral("settings_default_list_view");
const QString KEY_DEFAULT_GRID_ZOOM = QStringLiteral("settings_default_grid_zoom");
const QString KEY_AUTO_REFRESH_ENABLED = QStringLiteral("settings_auto_refresh_enabled");
const QString KEY_AUTO_REFRESH_INTERVAL = QStringLiteral("settings_auto_refresh_interval");
const QString KEY_INCLUDE_DEPRECATED = QStringLiteral("settings_include_deprecated");
const QString KEY_DARK_THEME = QStringLiteral("settings_dark_theme");
const QString KEY_ANONYMOUS_TENANT = QStringLiteral("settings_anonymous_tenant_id");
const QString KEY_TWITTER_ACCOUNT = QStringLiteral("settings_twitter_account");
const QString KEY_LINKEDIN_ACCOUNT = QStringLiteral("settings_linkedin_account");
const QString KEY_REDDIT_ACCOUNT = QStringLiteral("settings_reddit_account");
const QString KEY_DISCORD_ACCOUNT = QStringLiteral("settings_discord_account");
const QString KEY_EXTERNAL_SHARING = QStringLiteral("settings_external_sharing");
const QString KEY_SHARE_MESSAGE = QStringLiteral("settings_share_message");
const QString KEY_KEYBOARD_SHORTCUTS = QStringLiteral("settings_keyboard_shortcuts");
const QString KEY_MAX_CACHE_SIZE = QStringLiteral("settings_max_cache_size");
const QString KEY_AUTO_CLEAR_CACHE = QStringLiteral("settings_auto_clear_cache");
const QString KEY_DRAG_DROP_FORMAT = QStringLiteral("settings_drag_drop_format");
const QString KEY_UI_FONT_SCALE = QStringLiteral("settings_ui_font_scale");

// The names of the secure entries whose removal failed and is retried.
const QString KEY_PENDING_SECURE_REMOVALS = QStringLiteral("quovex.pendingSecureRemovals.v1");

// Pairs an account's preference key with the field of AppSettings::Fields holding its JSON, so
// load, save and reset walk the accounts by index. The key is a reference to the constants above,
// which are defined earlier in this file and so are initialized first.
struct AccountSlot {
    const QString& key;
    std::optional<QString> AppSettings::Fields::*field;
};

// In the order they are saved.
const std::array<AccountSlot, 4> ACCOUNT_SLOTS{{
    {KEY_TWITTER_ACCOUNT, &AppSettings::Fields::twitterAccountJson},
    {KEY_LINKEDIN_ACCOUNT, &AppSettings::Fields::linkedInAccountJson},
    {KEY_REDDIT_ACCOUNT, &AppSettings::Fields::redditAccountJson},
    {KEY_DISCORD_ACCOUNT, &AppSettings::Fields::discordAccountJson},
}};

// The keys with a plain value, in the order they are saved; the tenant and the
// accounts follow them.
using PlainWrite = QCoro::Task<void> (*)(PreferenceStore&, const AppSettings&);
// _saveSettings runs these one at a time in this order, each reading the value it stores from the
// settings it is handed. The lambdas capture nothing, so they convert to plain function pointers.
const PlainWrite PLAIN_WRITES[] = {
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setBool(KEY_DEFAULT_LIST_VIEW, a.defaultToListView());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setDouble(KEY_DEFAULT_GRID_ZOOM, a.defaultGridZoom());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setBool(KEY_AUTO_REFRESH_ENABLED, a.autoRefreshEnabled());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setInt(KEY_AUTO_REFRESH_INTERVAL, a.autoRefreshIntervalSeconds());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setBool(KEY_INCLUDE_DEPRECATED, a.includeDeprecated());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setBool(KEY_DARK_THEME, a.useDarkTheme());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setBool(KEY_EXTERNAL_SHARING, a.enableExternalSharing());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setString(KEY_SHARE_MESSAGE, a.defaultShareMessage());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setBool(KEY_KEYBOARD_SHORTCUTS, a.keyboardShortcutsEnabled());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setInt(KEY_MAX_CACHE_SIZE, a.maxCacheSizeMb());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setBool(KEY_AUTO_CLEAR_CACHE, a.autoClearCache());
    },
    [](PreferenceStore& s, const AppSettings& a) {
        // Stored as a name and turned back into a format by dragDropFormatFromName when loading.
        return s.setString(KEY_DRAG_DROP_FORMAT, dragDropFormatName(a.dragDropFormat()));
    },
    [](PreferenceStore& s, const AppSettings& a) {
        return s.setDouble(KEY_UI_FONT_SCALE, a.uiFontScale());
    },
};

// Every key, in the order a reset removes them.
const std::array<const QString*, 18> RESET_KEYS{
    &KEY_DEFAULT_LIST_VIEW,     &KEY_DEFAULT_GRID_ZOOM,  &KEY_AUTO_REFRESH_ENABLED,
    &KEY_AUTO_REFRESH_INTERVAL, &KEY_INCLUDE_DEPRECATED, &KEY_DARK_THEME,
    &KEY_ANONYMOUS_TENANT,      &KEY_TWITTER_ACCOUNT,    &KEY_LINKEDIN_ACCOUNT,
    &KEY_REDDIT_ACCOUNT,        &KEY_DISCORD_ACCOUNT,    &KEY_EXTERNAL_SHARING,
    &KEY_SHARE_MESSAGE,         &KEY_KEYBOARD_SHORTCUTS, &KEY_MAX_CACHE_SIZE,
    &KEY_AUTO_CLEAR_CACHE,      &KEY_DRAG_DROP_FORMAT,   &KEY_UI_FONT_SCALE,
};

// Turns a stored 64-bit integer into an int. A missing key gives the fallback; a value outside the
// int range, such as 3000000000 (above 2147483647), throws PreferenceTypeError, which makes
// _loadSettings stop and keep every default.
int intSetting(const std::optional<qint64>& stored, int fallback, const QString& key) {
    if (!stored) {
        return fallback;
    }
    if (*stored < std::numeric_limits<int>::min() || *stored > std::numeric_limits<int>::max()) {
        throw platform::PreferenceTypeError(
            QStringLiteral("Preference \"%1\" holds an int out of range").arg(key).toStdString());
    }
    return int(*stored);
}

// A pending list stored with the wrong type reads as empty, so it stops neither loading nor
// saving; the entries it named are then not retried.
QStringList pendingRemovals(const PreferenceStore& store) {
    try {
        return store.getStringList(KEY_PENDING_SECURE_REMOVALS).value_or(QStringList());
    } catch (const platform::PreferenceTypeError&) {
        return {};
    }
}

// The stored text of a key, or nothing when it holds none or another type.
std::optional<QString> storedText(const PreferenceStore& store, const QString& key) {
    try {
        // Used to compare what is stored with the account in memory.
        return store.getString(key);
    } catch (const platform::PreferenceTypeError&) {
        return std::nullopt;
    }
}

// Awaits a write whose failure is not reported: the state keeps its value.
QCoro::Task<void> quietly(QCoro::Task<void> write) {
    // Only std::exception is swallowed; anything else still reaches the caller.
    try {
        co_await write;
    } catch (const std::exception&) {
    }
}

// As quietly; a value with no stored form (a double that is not finite) is skipped too.
// The value is read from `settings` at once.
QCoro::Task<void> writeQuietly(PlainWrite write, PreferenceStore& store,
                               const AppSettings& settings) {
    try {
        co_await write(store, settings);
    } catch (const std::exception&) {
    }
}

}  // namespace

// The secure store as one save or reset uses it: after its first failure the
// rest of the operation leaves it alone.
struct SettingsNotifier::SecureAttempt {
    // Opened on first use by secureStore and reused for the rest of the operation.
    std::shared_ptr<SecureStore> store;
    // Set when opening the store or any operation on it fails; from then on secureStore returns
    // null for this attempt.
    bool failed = false;
};

// The state starts at the defaults, and loading becomes the first job in tail_, so a save or reset
// asked for meanwhile runs after the load.
SettingsNotifier::SettingsNotifier(platform::state::Ref& ref)
    : StateNotifier(AppSettings::defaults()), ref_(ref) {
    tail_ = platform::SharedFuture<void>::fromTask(_loadThenMark());
}

QCoro::Task<void> SettingsNotifier::_loadThenMark() {
    // A copy of the flag outlives the notifier; the destructor sets it false, and the checks below
    // then skip the notifier's members.
    const std::shared_ptr<bool> alive = alive_;
    co_await _loadSettings();
    if (*alive) {
        // Reached even when loading stopped after a failure it handled and kept the defaults, so
        // settingsLoadedProvider becomes true either way.
        loading_ = false;
        ref_.read(settingsLoadedProvider.notifier()).setState(true);
    }
}

// Only clears the shared flag; coroutines still running end at their next check.
SettingsNotifier::~SettingsNotifier() {
    *alive_ = false;
}

// Every setter comes through here: the state changes at once and the write follows asynchronously.
void SettingsNotifier::change(AppSettings::Changes changes) {
    setState(state().copyWith(std::move(changes)));
    queueSave();
}

void SettingsNotifier::setDefaultToListView(bool value) {
    change({.defaultToListView = value});
}

void SettingsNotifier::setDefaultGridZoom(double zoom) {
    // Kept within 0 to 1; for example, 1.5 is stored as 1.0.
    change({.defaultGridZoom = std::clamp(zoom, 0.0, 1.0)});
}

void SettingsNotifier::setAutoRefresh(bool enabled, std::optional<int> intervalSeconds) {
    change({.autoRefreshEnabled = enabled, .autoRefreshIntervalSeconds = intervalSeconds});
}

void SettingsNotifier::setIncludeDeprecated(bool value) {
    change({.includeDeprecated = value});
}

void SettingsNotifier::setDarkTheme(bool value) {
    change({.useDarkTheme = value});
}

void SettingsNotifier::setAnonymousTenantId(const std::optional<QString>& tenantId) {
    // An absent or blank id clears the tenant; "  abc " is stored as "abc".
    const QString trimmed = tenantId ? tenantId->trimmed() : QString();
    if (trimmed.isEmpty()) {
        change({.clearAnonymousTenant = true});
    } else {
        change({.anonymousTenantId = trimmed});
    }
}

void SettingsNotifier::connectTwitterAccount(const QString& accountJson) {
    change({.twitterAccountJson = accountJson});
}

void SettingsNotifier::connectLinkedInAccount(const QString& accountJson) {
    change({.linkedInAccountJson = accountJson});
}

void SettingsNotifier::connectRedditAccount(const QString& accountJson) {
    change({.redditAccountJson = accountJson});
}

void SettingsNotifier::disconnectTwitterAccount() {
    change({.clearTwitter = true});
}

void SettingsNotifier::disconnectLinkedInAccount() {
    change({.clearLinkedIn = true});
}

void SettingsNotifier::disconnectRedditAccount() {
    change({.clearReddit = true});
}

void SettingsNotifier::setExternalSharing(bool value) {
    change({.enableExternalSharing = value});
}

void SettingsNotifier::setDefaultShareMessage(const QString& message) {
    change({.defaultShareMessage = message});
}

void SettingsNotifier::setKeyboardShortcutsEnabled(bool value) {
    change({.keyboardShortcutsEnabled = value});
}

void SettingsNotifier::setCacheSettings(CacheSettings cache) {
    change({.maxCacheSizeMb = cache.maxSizeMb, .autoClearCache = cache.autoClear});
    // The thumbnail service gets the new cache settings at once, without waiting for the save.
    pushCacheSettings();
}

void SettingsNotifier::setUIFontScale(double scale) {
    // Kept within 0.8 to 1.2; for example, 1.5 becomes 1.2.
    change({.uiFontScale = std::clamp(scale, 0.8, 1.2)});
}

QCoro::Task<void> SettingsNotifier::resetToDefaults() {
    // A reset is always added to the chain, even while a save is queued, and this call waits until
    // it has run.
    ++jobsPending_;
    tail_ = platform::SharedFuture<void>::fromTask(runAfter(tail_, Job::reset));
    // Copied so that jobs appended later, which replace tail_, do not change what this call waits
    // for.
    const platform::SharedFuture<void> done = tail_;
    co_await done;
}

QCoro::Task<void> SettingsNotifier::flush() {
    // Waits until no new job has been appended while waiting: after each future ends, a changed
    // tail_ means another job came and is waited for too. Job errors are ignored, and it returns
    // at once once the notifier is gone.
    const std::shared_ptr<bool> alive = alive_;
    while (*alive) {
        const platform::SharedFuture<void> waited = tail_;
        try {
            co_await waited;
        } catch (const std::exception&) {
        }
        if (!*alive || waited == tail_) {
            co_return;
        }
    }
}

void SettingsNotifier::queueSave() {
    // Saves coalesce: while one is queued and not yet started, later changes ride on it, since it
    // reads the state when it runs.
    if (saveQueued_) {
        return;
    }
    saveQueued_ = true;
    ++jobsPending_;
    tail_ = platform::SharedFuture<void>::fromTask(runAfter(tail_, Job::save));
}

// The previous job's failure is ignored so that one failed job does not stop the jobs after it.
QCoro::Task<void> SettingsNotifier::runAfter(platform::SharedFuture<void> previous, Job job) {
    const std::shared_ptr<bool> alive = alive_;
    try {
        co_await previous;
    } catch (const std::exception&) {
    }
    if (!*alive) {
        co_return;
    }
    // Counted off however the job ends, unless the notifier went first.
    struct Done {
        std::shared_ptr<bool> alive;
        int& pending;
        // Runs when the job returns, throws or is destroyed. The count is a reference into the
        // notifier, so it is touched only while the notifier is alive.
        ~Done() {
            if (*alive) {
                --pending;
            }
        }
    } done{alive, jobsPending_};
    if (job == Job::save) {
        // Cleared before the save's first await, so a change made during the save queues a new
        // save instead of being missed.
        saveQueued_ = false;
        co_await _saveSettings();
    } else {
        co_await _resetSettings();
    }
}

// Queued saves and resets count as writes; while the first load runs, the read is reported as
// well, joined to the writes when there are any.
PendingWork SettingsNotifier::pendingWork() const {
    PendingWork work;
    if (loading_) {
        if (jobsPending_ > 0) {
            work.writes.append(QStringLiteral("the settings to be read and then written"));
        } else {
            work.reads.append(QStringLiteral("the settings to be read"));
        }
    } else if (jobsPending_ > 0) {
        work.writes.append(QStringLiteral("the settings to be written"));
    }
    return work;
}

void SettingsNotifier::pushCacheSettings() {
    videoThumbnailService().updateSettings(state().autoClearCache(), state().maxCacheSizeMb());
}

// A store that cannot be opened gives a null pointer, which callers take as nothing to do; the
// failure is logged once per notifier and not after it is gone.
QCoro::Task<std::shared_ptr<PreferenceStore>> SettingsNotifier::openStore() {
    const std::shared_ptr<bool> alive = alive_;
    try {
        const auto future = ref_.read(preferenceStoreProvider.future());
        co_return co_await future;
    } catch (const std::exception& error) {
        if (*alive && !storeFailureLogged_) {
            storeFailureLogged_ = true;
            platform::debugLog(QStringLiteral("SettingsNotifier: the preference store is "
                                              "unavailable: ") +
                               QString::fromUtf8(error.what()));
        }
    }
    co_return std::shared_ptr<PreferenceStore>();
}

// Reads every plain key; the first value of the wrong type or out of range stops the load and
// keeps all the defaults, not just that one. Account tokens are then merged in, the state is set
// in one step, the cache settings are pushed and pending removals are retried.
QCoro::Task<void> SettingsNotifier::_loadSettings() {
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<PreferenceStore> store = co_await openStore();
    // The provider may already have been disposed even though this notifier object still exists.
    if (!*alive || !mounted() || !store) {
        co_return;
    }
    // Each missing key keeps the value f starts with.
    AppSettings::Fields f;
    std::array<std::optional<QString>, ACCOUNT_COUNT> accounts;
    try {
        const PreferenceStore& s = *store;
        f.defaultToListView = s.getBool(KEY_DEFAULT_LIST_VIEW).value_or(f.defaultToListView);
        f.defaultGridZoom = s.getDouble(KEY_DEFAULT_GRID_ZOOM).value_or(f.defaultGridZoom);
        f.autoRefreshEnabled = s.getBool(KEY_AUTO_REFRESH_ENABLED).value_or(f.autoRefreshEnabled);
        f.autoRefreshIntervalSeconds =
            intSetting(s.getInt(KEY_AUTO_REFRESH_INTERVAL), f.autoRefreshIntervalSeconds,
                       KEY_AUTO_REFRESH_INTERVAL);
        f.includeDeprecated = s.getBool(KEY_INCLUDE_DEPRECATED).value_or(f.includeDeprecated);
        f.useDarkTheme = s.getBool(KEY_DARK_THEME).value_or(f.useDarkTheme);
        // No fallback here: an absent key leaves no tenant.
        f.anonymousTenantId = s.getString(KEY_ANONYMOUS_TENANT);
        for (std::size_t i = 0; i < ACCOUNT_COUNT; ++i) {
            accounts[i] = s.getString(ACCOUNT_SLOTS[i].key);
        }
        f.enableExternalSharing = s.getBool(KEY_EXTERNAL_SHARING).value_or(f.enableExternalSharing);
        f.defaultShareMessage = s.getString(KEY_SHARE_MESSAGE).value_or(f.defaultShareMessage);
        f.keyboardShortcutsEnabled =
            s.getBool(KEY_KEYBOARD_SHORTCUTS).value_or(f.keyboardShortcutsEnabled);
        f.maxCacheSizeMb =
            intSetting(s.getInt(KEY_MAX_CACHE_SIZE), f.maxCacheSizeMb, KEY_MAX_CACHE_SIZE);
        f.autoClearCache = s.getBool(KEY_AUTO_CLEAR_CACHE).value_or(f.autoClearCache);
        f.dragDropFormat = dragDropFormatFromName(s.getString(KEY_DRAG_DROP_FORMAT));
        f.uiFontScale = s.getDouble(KEY_UI_FONT_SCALE).value_or(f.uiFontScale);
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("SettingsNotifier: loading stopped, defaults kept: ") +
                           QString::fromUtf8(error.what()));
        co_return;
    }
    // The pending list is passed so that tokens waiting to be removed are not merged back into an
    // account.
    co_await loadAccountTokens(accounts, pendingRemovals(*store));
    if (!*alive || !mounted()) {
        co_return;
    }
    for (std::size_t i = 0; i < ACCOUNT_COUNT; ++i) {
        f.*ACCOUNT_SLOTS[i].field = std::move(accounts[i]);
    }
    // Replaces the whole state, including any setter changes made while the load was running.
    setState(AppSettings(std::move(f)));
    pushCacheSettings();
    // Runs after the state is set, so removals that keep failing do not hold back the loaded
    // settings.
    co_await retryPendingRemovals(store);
}

QCoro::Task<void> SettingsNotifier::loadAccountTokens(
    std::array<std::optional<QString>, ACCOUNT_COUNT>& accounts, const QStringList& pending) {
    const std::shared_ptr<bool> alive = alive_;
    // Shared by every account, so a store that cannot be opened is tried only once.
    SecureAttempt secure;
    // An account stored as earlier versions did keeps its tokens inline; an
    // entry waiting for its removal holds the tokens of an earlier account.
    std::array<std::optional<QCoro::Task<std::optional<QString>>>, ACCOUNT_COUNT> reads;
    for (std::size_t i = 0; i < ACCOUNT_COUNT; ++i) {
        const QString entry = accountTokenEntryName(ACCOUNT_SLOTS[i].key);
        // Only accounts stored without an inline access token, and whose entry is not waiting to
        // be removed, read tokens from the secure store.
        if (accounts[i] && !carriesAccessToken(*accounts[i]) && !pending.contains(entry)) {
            if (auto store = secureStore(secure, SecureUse::read)) {
                // Started together, so an unresponsive store costs one wait.
                reads[i].emplace(store->read(entry));
            }
        }
    }
    for (std::size_t i = 0; i < ACCOUNT_COUNT; ++i) {
        if (!reads[i]) {
            continue;
        }
        try {
            // Awaited in slot order; a read that fails is logged and the next account is still
            // read, because every read has already started.
            const std::optional<QString> tokens = co_await std::move(*reads[i]);
            if (!*alive) {
                co_return;
            }
            if (tokens) {
                const QString merged = mergeAccountTokens(*accounts[i], *tokens);
                // Recording the merged JSON lets the next save see that the secure entry is
                // current and skip writing it again.
                if (merged != *accounts[i]) {
                    accounts[i] = merged;
                    tokensInSecureStore_[i] = merged;
                }
            }
        } catch (const std::exception& error) {
            if (!*alive) {
                co_return;
            }
            noteSecureFailure(error, SecureUse::read);
        }
    }
}

// Retries pending removals first, then writes the plain keys, the tenant and the accounts in that
// order, each step reading the state as it is at that moment.
QCoro::Task<void> SettingsNotifier::_saveSettings() {
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<PreferenceStore> store = co_await openStore();
    if (!*alive || !store) {
        co_return;
    }
    co_await retryPendingRemovals(store);
    if (!*alive) {
        co_return;
    }
    for (PlainWrite write : PLAIN_WRITES) {
        // Each value is read from the state of the moment of its write.
        co_await writeQuietly(write, *store, state());
        if (!*alive) {
            co_return;
        }
    }
    // The key is removed when no tenant is set, so a cleared tenant does not come back on the next
    // load.
    if (const std::optional<QString> tenant = state().anonymousTenantId()) {
        co_await quietly(store->setString(KEY_ANONYMOUS_TENANT, *tenant));
    } else {
        co_await quietly(store->remove(KEY_ANONYMOUS_TENANT));
    }
    // One attempt for all accounts: after the first secure store failure, the remaining accounts
    // skip it.
    SecureAttempt secure;
    for (std::size_t i = 0; i < ACCOUNT_COUNT; ++i) {
        if (!*alive) {
            co_return;
        }
        co_await saveAccount(store, i, secure);
    }
}

// Handles three cases: an account that is gone (remove the key and its secure entry), an account
// with tokens (store them securely and then write the rest), and an account without tokens (drop
// any old secure entry when the stored text differs).
QCoro::Task<void> SettingsNotifier::saveAccount(std::shared_ptr<PreferenceStore> store,
                                                std::size_t slot, SecureAttempt& secure) {
    const std::shared_ptr<bool> alive = alive_;
    const QString& key = ACCOUNT_SLOTS[slot].key;
    // Copied now, because the state may change across the awaits below.
    const std::optional<QString> account = state().fields().*ACCOUNT_SLOTS[slot].field;
    const QString entry = accountTokenEntryName(key);
    if (!account) {
        // Removing the key takes the tokens with it.
        if (!store->contains(key) && !tokensInSecureStore_[slot]) {
            // Nothing is stored and no secure tokens are known, so there is nothing to remove.
            co_return;
        }
        co_await quietly(store->remove(key));
        if (!*alive) {
            co_return;
        }
        // Forgotten before the removal; if the removal fails, the entry goes on the pending list
        // and is retried later.
        tokensInSecureStore_[slot].reset();
        co_await removeSecureEntry(store, secure, entry);
        co_return;
    }
    const SplitAccount split = splitAccountTokens(*account);
    if (split.secureTokens) {
        // tokensInSecureStore_ holds the whole account JSON last written or loaded with its
        // tokens; an equal value means the secure entry is current and is not written again.
        if (tokensInSecureStore_[slot] != *account) {
            const bool moved = co_await writeSecureEntry(store, secure, entry, *split.secureTokens);
            if (!*alive) {
                co_return;
            }
            if (!moved) {
                // Never written in plain text instead: the account lives in memory
                // for this run, and a value stored with its tokens by an earlier
                // version keeps them until they have been moved.
                if (storedText(*store, key) != *account) {
                    co_await quietly(store->remove(key));
                }
                co_return;
            }
            // Recorded only after a successful write, so a failed write is tried again on the next
            // save.
            tokensInSecureStore_[slot] = *account;
        }
    } else if (storedText(*store, key) != *account) {
        // A new account without tokens must not pick up those of an earlier one.
        // (The same text may stand for tokens the secure store could not give.)
        tokensInSecureStore_[slot].reset();
        // A failed removal puts the entry on the pending list.
        co_await removeSecureEntry(store, secure, entry);
        if (!*alive) {
            co_return;
        }
    }
    // The JSON without tokens is written last, only once the tokens are in the secure store or
    // when there are none.
    co_await quietly(store->setString(key, split.preferenceJson));
}

// Removes every key when the preference store opens, then each account's secure entry even when it
// does not open, and finally sets the defaults. Without a preference store, failed secure removals
// cannot be listed as pending.
QCoro::Task<void> SettingsNotifier::_resetSettings() {
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<PreferenceStore> store = co_await openStore();
    if (!*alive) {
        co_return;
    }
    if (store) {
        for (const QString* key : RESET_KEYS) {
            co_await quietly(store->remove(*key));
            if (!*alive) {
                co_return;
            }
        }
    }
    SecureAttempt secure;
    for (std::size_t i = 0; i < ACCOUNT_COUNT; ++i) {
        tokensInSecureStore_[i].reset();
        co_await removeSecureEntry(store, secure, accountTokenEntryName(ACCOUNT_SLOTS[i].key));
        if (!*alive) {
            co_return;
        }
    }
    // The defaults are not set on a notifier whose provider has been disposed.
    if (!mounted()) {
        co_return;
    }
    setState(AppSettings::defaults());
    pushCacheSettings();
}

// Opens the secure store once per attempt; after a failure it returns null for the rest of that
// attempt.
std::shared_ptr<SecureStore> SettingsNotifier::secureStore(SecureAttempt& secure, SecureUse use) {
    if (secure.failed) {
        return nullptr;
    }
    if (!secure.store) {
        try {
            secure.store = ref_.read(secureStoreProvider);
        } catch (const std::exception& error) {
            secure.failed = true;
            noteSecureFailure(error, use);
            return nullptr;
        }
    }
    return secure.store;
}

// Gives true only when the store opened and the operation finished; a thrown error marks the
// attempt failed and is logged once.
QCoro::Task<bool> SettingsNotifier::onSecureStore(
    SecureAttempt& secure, SecureUse use,
    std::function<QCoro::Task<void>(SecureStore&)> operation) {
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<SecureStore> store = secureStore(secure, use);
    if (!store) {
        co_return false;
    }
    try {
        co_await operation(*store);
        co_return true;
    } catch (const std::exception& error) {
        secure.failed = true;
        if (*alive) {
            noteSecureFailure(error, use);
        }
    }
    co_return false;
}

// The pending list follows the result: a failed removal adds the entry and a successful one takes
// it off.
QCoro::Task<void> SettingsNotifier::removeSecureEntry(std::shared_ptr<PreferenceStore> store,
                                                      SecureAttempt& secure, QString entry) {
    const std::shared_ptr<bool> alive = alive_;
    const bool removed = co_await onSecureStore(secure, SecureUse::removal,
                                                [&](SecureStore& s) { return s.remove(entry); });
    if (*alive) {
        co_await markPendingRemoval(store, entry, !removed);
    }
}

// A failed write adds the entry to the pending list, since it may still hold an earlier account's
// tokens; a successful write takes it off.
QCoro::Task<bool> SettingsNotifier::writeSecureEntry(std::shared_ptr<PreferenceStore> store,
                                                     SecureAttempt& secure, QString entry,
                                                     QString value) {
    const std::shared_ptr<bool> alive = alive_;
    const bool written = co_await onSecureStore(
        secure, SecureUse::write, [&](SecureStore& s) { return s.write(entry, value); });
    // An entry that was not replaced still holds the tokens of an earlier account.
    if (*alive) {
        co_await markPendingRemoval(store, entry, !written);
    }
    co_return written;
}

// Works through the list as read at the start and stops at the first secure store failure; each
// removal rewrites the stored list as it goes.
QCoro::Task<void> SettingsNotifier::retryPendingRemovals(std::shared_ptr<PreferenceStore> store) {
    const std::shared_ptr<bool> alive = alive_;
    SecureAttempt secure;
    for (const QString& entry : pendingRemovals(*store)) {
        if (secure.failed) {
            co_return;
        }
        co_await removeSecureEntry(store, secure, entry);
        if (!*alive) {
            co_return;
        }
    }
}

// Writes nothing when the entry is already listed, or already absent, as asked. When the last
// entry goes, the key itself is removed; for example, removing "a" from ["a"] deletes the key.
QCoro::Task<void> SettingsNotifier::markPendingRemoval(std::shared_ptr<PreferenceStore> store,
                                                       QString entry, bool pending) {
    if (!store) {
        co_return;
    }
    QStringList entries = pendingRemovals(*store);
    if (entries.contains(entry) == pending) {
        co_return;
    }
    if (pending) {
        entries.append(entry);
    } else {
        entries.removeAll(entry);
    }
    if (entries.isEmpty()) {
        co_await quietly(store->remove(KEY_PENDING_SECURE_REMOVALS));
    } else {
        co_await quietly(store->setStringList(KEY_PENDING_SECURE_REMOVALS, entries));
    }
}

// Logs once per notifier whether the failure came from a read, a write or a removal, with what the
// failure means for each.
void SettingsNotifier::noteSecureFailure(const std::exception& error, SecureUse use) {
    // One line per run: a failing store fails every operation that follows.
    if (secureFailureLogged_) {
        return;
    }
    secureFailureLogged_ = true;
    const QString consequence =
        use == SecureUse::read ? QStringLiteral("the tokens of connected accounts are not loaded")
        : use == SecureUse::write ? QStringLiteral("connected accounts are kept for this run only")
                                  : QStringLiteral(
                                        "the tokens of removed accounts stay in it "
                                        "until a later load or save removes them");
    platform::debugLog(QStringLiteral("SettingsNotifier: the secure credential store failed (") +
                       QString::fromUtf8(error.what()) + QStringLiteral("); ") + consequence);
}

}  // namespace quovex::app
