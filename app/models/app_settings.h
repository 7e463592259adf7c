#pragma once

#include <QString>

#include <optional>

#include "app/models/drag_drop_format.h"

namespace quovex::app {

// The user's preferences, replaced whole on every change. A default-built
// record holds every default (the state before loading and after a reset).
class AppSettings {
  public:
    struct Fields {
        bool defaultToListView = false;
        double defaultGridZoom = 0.5;
        bool autoRefreshEnabled = false;
        // 0 means the event stream alone.
        int autoRefreshIntervalSeconds = 300;
        bool includeDeprecated = false;
        bool useDarkTheme = true;
        std::optional<QString> anonymousTenantId;
        // Each account field holds the account's complete JSON text, tokens included.
        std::optional<QString> twitterAccountJson;
        std::optional<QString> linkedInAccountJson;
        std::optional<QString> redditAccountJson;
        std::optional<QString> discordAccountJson;
        bool enableExternalSharing = true;
        QString defaultShareMessage = QStringLiteral("Check out this asset!");
        bool keyboardShortcutsEnabled = true;
        int maxCacheSizeMb = 500;
        bool autoClearCache = false;
        DragDropFormat dragDropFormat = DragDropFormat::location;
        double uiFontScale = 1.0;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // What copyWith changes: an absent value keeps the field, and a set clear
    // flag empties its field even when a value is given too. The Discord
    // account and the drag-and-drop format are always carried over.
    struct Changes {
        std::optional<bool> defaultToListView;
        std::optional<double> defaultGridZoom;
        std::optional<bool> autoRefreshEnabled;
        std::optional<int> autoRefreshIntervalSeconds;
        std::optional<bool> includeDeprecated;
        std::optional<bool> useDarkTheme;
        std::optional<QString> anonymousTenantId;
        std::optional<QString> twitterAccountJson;
        std::optional<QString> linkedInAccountJson;
        std::optional<QString> redditAccountJson;
        std::optional<bool> enableExternalSharing;
        std::optional<QString> defaultShareMessage;
        std::optional<bool> keyboardShortcutsEnabled;
        std::optional<int> maxCacheSizeMb;
        std::optional<bool> autoClearCache;
        std::optional<double> uiFontScale;
        bool clearAnonymousTenant = false;
        bool clearTwitter = false;
        bool clearLinkedIn = false;
        bool clearReddit = false;
    };

    AppSettings() = default;
    explicit AppSettings(Fields fields) : f_(std::move(fields)) {}

    // The record of all defaults.
    static const AppSettings& defaults();

    bool defaultToListView() const { return f_.defaultToListView; }
    double defaultGridZoom() const { return f_.defaultGridZoom; }
    bool autoRefreshEnabled() const { return f_.autoRefreshEnabled; }
    int autoRefreshIntervalSeconds() const { return f_.autoRefreshIntervalSeconds; }
    bool includeDeprecated() const { return f_.includeDeprecated; }
    bool useDarkTheme() const { return f_.useDarkTheme; }
    const std::optional<QString>& anonymousTenantId() const { return f_.anonymousTenantId; }
    const std::optional<QString>& twitterAccountJson() const { return f_.twitterAccountJson; }
    const std::optional<QString>& linkedInAccountJson() const { return f_.linkedInAccountJson; }
    const std::optional<QString>& redditAccountJson() const { return f_.redditAccountJson; }
    const std::optional<QString>& discordAccountJson() const { return f_.discordAccountJson; }
    bool enableExternalSharing() const { return f_.enableExternalSharing; }
    const QString& defaultShareMessage() const { return f_.defaultShareMessage; }
    bool keyboardShortcutsEnabled() const { return f_.keyboardShortcutsEnabled; }
    int maxCacheSizeMb() const { return f_.maxCacheSizeMb; }
    bool autoClearCache() const { return f_.autoClearCache; }
    DragDropFormat dragDropFormat() const { return f_.dragDropFormat; }
    double uiFontScale() const { return f_.uiFontScale; }

    const Fields& fields() const { return f_; }

    AppSettings copyWith(Changes changes) const;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;

  private:
    Fields f_;
};

}  // namespace quovex::app
