#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "platform/state/state.h"

class QKeyEvent;

namespace quovex::app {

// The window's shortcuts, as the keys that the focused widget left alone.
enum class Shortcut {
    toggleView,
    zoomIn,
    zoomOut,
    focusSearch,
    selectAll,
    refresh,
    openSettings,
    togglePlaylistCollapsed,
    togglePlaylistArea,
};

// The shortcut that `event` is, matched exactly: Control (the physical key,
// Qt's Meta on macOS) and Shift only where bound, never Alt, AltGr or
// Command; the keypad flag required for keypad + and −, forbidden for =.
std::optional<Shortcut> matchShortcut(const QKeyEvent& event);

// Gives the window its keyboard shortcuts around `child`. It filters its
// top-level window and acts on key presses that reach the window unhandled
// while the focus is inside the handler or nowhere, never while a window
// overlay (a dialog, the viewer) is open. Qt's own shortcut map is not used:
// it drops the keypad flag and matches through the layout's other keys, so
// Ctrl+Shift+= could fire Ctrl++. With the setting off it filters nothing
// and takes no focus.
class KeyboardShortcutsHandler : public QWidget {
    Q_OBJECT
  public:
    KeyboardShortcutsHandler(platform::state::ProviderContainer& container, QWidget* child,
                             QWidget* parent = nullptr);
    ~KeyboardShortcutsHandler() override;

    bool isActive() const { return enabled_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void build(platform::state::WidgetRef& ref);
    void attach();
    void detach();
    bool focusAllows() const;
    void run(Shortcut shortcut);
    void _selectAllItems();

    platform::state::ProviderContainer& container_;
    QPointer<QWidget> filtered_;
    bool enabled_ = false;
    bool focusedOnce_ = false;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
