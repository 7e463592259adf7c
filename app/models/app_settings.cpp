/*
 * Builds changed copies of AppSettings. copyWith starts from the current fields and overwrites
 * each one whose Changes entry is set. Values are moved out of the Changes argument, which is
 * taken by value.
 */
#include "app/models/app_settings.h"

namespace quovex::app {

namespace {

template <class T>
void apply(T& field, std::optional<T>& value) {
    if (value) {
        field = std::move(*value);
    }
}

// A set flag wins over a value given for the same field.
void applyClearable(std::optional<QString>& field, std::optional<QString>& value, bool clear) {
    if (clear) {
        field.reset();
    } else if (value) {
        // The whole optional is moved in, so the field ends up holding the given text.
        field = std::move(value);
    }
}

}  // namespace

const AppSettings& AppSettings::defaults() {
    // A function-local static is built once, on the first call, and lives until the program ends.
    static const AppSettings record;
    return record;
}

AppSettings AppSettings::copyWith(Changes c) const {
    // Working on a copy leaves this record unchanged; the result is a new record.
    Fields next = f_;
    apply(next.defaultToListView, c.defaultToListView);
    apply(next.defaultGridZoom, c.defaultGridZoom);
    apply(next.autoRefreshEnabled, c.autoRefreshEnabled);
    apply(next.autoRefreshIntervalSeconds, c.autoRefreshIntervalSeconds);
    apply(next.includeDeprecated, c.includeDeprecated);
    apply(next.useDarkTheme, c.useDarkTheme);
    applyClearable(next.anonymousTenantId, c.anonymousTenantId, c.clearAnonymousTenant);
    applyClearable(next.twitterAccountJson, c.twitterAccountJson, c.clearTwitter);
    applyClearable(next.linkedInAccountJson, c.linkedInAccountJson, c.clearLinkedIn);
    applyClearable(next.redditAccountJson, c.redditAccountJson, c.clearReddit);
    apply(next.enableExternalSharing, c.enableExternalSharing);
    apply(next.defaultShareMessage, c.defaultShareMessage);
    apply(next.keyboardShortcutsEnabled, c.keyboardShortcutsEnabled);
    apply(next.maxCacheSizeMb, c.maxCacheSizeMb);
    apply(next.autoClearCache, c.autoClearCache);
    apply(next.uiFontScale, c.uiFontScale);
    return AppSettings(std::move(next));
}

}  // namespace quovex::app
