#pragma once

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/app_settings.h"
#include "app/providers/pending_work.h"
#include "platform/async/shared_future.h"
#include "platform/state/state.h"

namespace quovex::platform {
class PreferenceStore;
class SecureStore;
}  // namespace quovex::platform

namespace quovex::app {

// Owns the user's settings: loads them from the preference store when created,
// replaces them whole on every change and writes each change back. Account
// tokens are kept in the secure store, never in the preference file.
//
// Loading, saving and resetting run one at a time in the order they were asked
// for; a save asked for while another waits is served by that one, since every
// save reads each value from the state of the moment it writes it.
class SettingsNotifier : public platform::state::StateNotifier<AppSettings> {
  public:
    // What setCacheSettings changes; an absent value keeps the field.
    struct CacheSettings {
        std::optional<int> maxSizeMb;
        std::optional<bool> autoClear;
    };

    explicit SettingsNotifier(platform::state::Ref& ref);
    ~SettingsNotifier() override;

    void setDefaultToListView(bool value);
    // Clamped to 0..1.
    void setDefaultGridZoom(double zoom);
    // Keeps the interval when none is given.
    void setAutoRefresh(bool enabled, std::optional<int> intervalSeconds = std::nullopt);
    void setIncludeDeprecated(bool value);
    void setDarkTheme(bool value);
    // Trimmed; no text or a blank one clears the tenant.
    void setAnonymousTenantId(const std::optional<QString>& tenantId);
    void connectTwitterAccount(const QString& accountJson);
    void connectLinkedInAccount(const QString& accountJson);
    void connectRedditAccount(const QString& accountJson);
    void disconnectTwitterAccount();
    void disconnectLinkedInAccount();
    void disconnectRedditAccount();
    void setExternalSharing(bool value);
    // Kept verbatim.
    void setDefaultShareMessage(const QString& message);
    void setKeyboardShortcutsEnabled(bool value);
    // Then hands the cache settings to the thumbnail service.
    void setCacheSettings(CacheSettings change);
    // Clamped to 0.8..1.2.
    void setUIFontScale(double scale);
    // Removes every stored setting and account token, then restores the defaults.
    QCoro::Task<void> resetToDefaults();

    // Completes once the load and every save and reset asked for so far are
    // done (for shutdown and tests).
    QCoro::Task<void> flush();
    // What flush() would still wait for.
    PendingWork pendingWork() const;

  private:
    enum class Job { save, reset };
    // What the secure store was asked to do.
    enum class SecureUse { read, write, removal };
    struct SecureAttempt;
    static constexpr std::size_t ACCOUNT_COUNT = 4;

    void change(AppSettings::Changes changes);
    void queueSave();
    void pushCacheSettings();
    QCoro::Task<void> runAfter(platform::SharedFuture<void> previous, Job job);

    // Loads, then marks settingsLoadedProvider, whether or not the load found a store.
    QCoro::Task<void> _loadThenMark();
    QCoro::Task<void> _loadSettings();
    QCoro::Task<void> _saveSettings();
    QCoro::Task<void> _resetSettings();
    QCoro::Task<std::shared_ptr<platform::PreferenceStore>> openStore();
    QCoro::Task<void> loadAccountTokens(std::array<std::optional<QString>, ACCOUNT_COUNT>& accounts,
                                        const QStringList& pending);
    QCoro::Task<void> saveAccount(std::shared_ptr<platform::PreferenceStore> store,
                                  std::size_t slot, SecureAttempt& secure);
    // Runs one operation on the secure store; false when it failed or was skipped.
    QCoro::Task<bool> onSecureStore(
        SecureAttempt& secure, SecureUse use,
        std::function<QCoro::Task<void>(platform::SecureStore&)> operation);
    std::shared_ptr<platform::SecureStore> secureStore(SecureAttempt& secure, SecureUse use);
    void noteSecureFailure(const std::exception& error, SecureUse use);
    // Secure entries that must go but could not yet are listed in the
    // preference store (names only) and retried at every load and save.
    QCoro::Task<void> removeSecureEntry(std::shared_ptr<platform::PreferenceStore> store,
                                        SecureAttempt& secure, QString entry);
    QCoro::Task<bool> writeSecureEntry(std::shared_ptr<platform::PreferenceStore> store,
                                       SecureAttempt& secure, QString entry, QString value);
    QCoro::Task<void> retryPendingRemovals(std::shared_ptr<platform::PreferenceStore> store);
    QCoro::Task<void> markPendingRemoval(std::shared_ptr<platform::PreferenceStore> store,
                                         QString entry, bool pending);

    platform::state::Ref& ref_;
    // Cleared when the notifier goes; coroutines check it after each suspension.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::SharedFuture<void> tail_;
    bool saveQueued_ = false;
    bool loading_ = true;
    // Saves and resets asked for and not yet done.
    int jobsPending_ = 0;
    bool secureFailureLogged_ = false;
    bool storeFailureLogged_ = false;
    // Per account, the JSON text whose tokens the secure entry is known to hold.
    std::array<std::optional<QString>, ACCOUNT_COUNT> tokensInSecureStore_;
};

// Whether the settings notifier has finished its load (with what it found, or
// the defaults): readers that take a setting once wait for it.
inline const auto settingsLoadedProvider = platform::state::StateProvider<bool>(
    [](platform::state::Ref&) { return false; }, "settingsLoadedProvider");

inline const auto settingsProvider =
    platform::state::StateNotifierProvider<SettingsNotifier, AppSettings>(
        [](platform::state::Ref& ref) { return std::make_shared<SettingsNotifier>(ref); },
        "settingsProvider");

inline const auto includeDeprecatedProvider = platform::state::Provider<bool>(
    [](platform::state::Ref& ref) { return ref.watch(settingsProvider).includeDeprecated(); },
    "includeDeprecatedProvider");

inline const auto defaultToListViewProvider = platform::state::Provider<bool>(
    [](platform::state::Ref& ref) { return ref.watch(settingsProvider).defaultToListView(); },
    "defaultToListViewProvider");

}  // namespace quovex::app
