/*
 * Turns key presses into window shortcuts and runs them against the browser, search and refresh
 * providers. matchShortcut walks a fixed table of bindings and compares the key, the exact
 * modifier set (with the keypad flag taken out) and a keypad rule. KeyboardShortcutsHandler wraps
 * a single child and rebuilds from the settings provider to switch itself on or off. While on, it
 * installs itself as an event filter on its top-level window, and showEvent re-attaches because
 * that window can change once the widget is shown. The filter claims a press only when no overlay
 * is open, the focus allows it and a binding matches; run then acts on the matched shortcut.
 */
#include "app/views/header/keyboard_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

#include "app/providers/browser_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/settings_provider.h"
#include "app/views/common/single_child.h"
#include "app/views/common/window_overlay.h"
#include "app/views/header/search_filter_bar.h"
#include "app/views/settings/settings_dialog.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

// One press moves the grid zoom by a tenth of its 0..1 range; from 0.95, zoom in gives 1.05, which
// run clamps to 1.0.
constexpr double ZOOM_STEP = 0.1;

// The physical Control key: Qt swaps Control and Command on macOS.
#ifdef Q_OS_MACOS
constexpr Qt::KeyboardModifier CONTROL = Qt::MetaModifier;
#else
constexpr Qt::KeyboardModifier CONTROL = Qt::ControlModifier;
#endif

// Whether a binding needs Qt's KeypadModifier on the event, must not have it, or ignores it.
enum class Keypad { required, forbidden, either };

struct Binding {
    int key;
    Qt::KeyboardModifiers modifiers;
    Keypad keypad;
    Shortcut shortcut;
};

// No event can match two entries: the two Key_B entries differ in modifiers, and the two zoom-in
// entries differ in key.
const Binding BINDINGS[] = {
    {Qt::Key_G, CONTROL, Keypad::either, Shortcut::toggleView},
    {Qt::Key_Equal, CONTROL, Keypad::forbidden, Shortcut::zoomIn},
    {Qt::Key_Plus, CONTROL, Keypad::required, Shortcut::zoomIn},
    {Qt::Key_Minus, CONTROL, Keypad::either, Shortcut::zoomOut},
    {Qt::Key_F, CONTROL, Keypad::either, Shortcut::focusSearch},
    {Qt::Key_A, CONTROL, Keypad::either, Shortcut::selectAll},
    {Qt::Key_F5, Qt::NoModifier, Keypad::either, Shortcut::refresh},
    {Qt::Key_Comma, CONTROL, Keypad::either, Shortcut::openSettings},
    {Qt::Key_B, CONTROL, Keypad::either, Shortcut::togglePlaylistCollapsed},
    {Qt::Key_B, CONTROL | Qt::ShiftModifier, Keypad::either, Shortcut::togglePlaylistArea},
};

}  // namespace

std::optional<Shortcut> matchShortcut(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) {
        return std::nullopt;
    }
    // The keypad flag is split off so the rest can be compared exactly. Any Shift, Alt or Meta
    // left in `held` makes a Control-only binding fail; Ctrl+Shift+B gives Control|Shift and
    // matches only togglePlaylistArea.
    const Qt::KeyboardModifiers all = event.modifiers();
    const bool keypad = all.testFlag(Qt::KeypadModifier);
    const Qt::KeyboardModifiers held = all & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    for (const Binding& binding : BINDINGS) {
        if (event.key() != binding.key || held != binding.modifiers) {
            continue;
        }
        // For example, Ctrl+= sent from the keypad is refused by the Key_Equal entry, and Ctrl++
        // from the main keys is refused by the Key_Plus entry.
        if ((binding.keypad == Keypad::required && !keypad) ||
            (binding.keypad == Keypad::forbidden && keypad)) {
            continue;
        }
        return binding.shortcut;
    }
    return std::nullopt;
}

KeyboardShortcutsHandler::KeyboardShortcutsHandler(ProviderContainer& container, QWidget* child,
                                                   QWidget* parent)
    : QWidget(parent),
      container_(container),
      consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
    setObjectName(QStringLiteral("keyboardShortcutsHandler"));
    setSingleChild(this, child);
}

KeyboardShortcutsHandler::~KeyboardShortcutsHandler() {
    // filtered_ is a QPointer, so if the window is already destroyed it reads null and there is no
    // filter to remove.
    detach();
}

void KeyboardShortcutsHandler::build(WidgetRef& ref) {
    // Turning the setting off removes focus acceptance and the filter together. Turning it on
    // attaches to whatever window holds the handler at this moment.
    enabled_ = ref.watch(settingsProvider).keyboardShortcutsEnabled();
    setFocusPolicy(enabled_ ? Qt::StrongFocus : Qt::NoFocus);
    if (enabled_) {
        attach();
    } else {
        detach();
    }
}

void KeyboardShortcutsHandler::attach() {
    // Calling this again for the same window does nothing. After a move to another top-level, the
    // old filter is removed before the new one goes in.
    QWidget* top = window();
    if (filtered_ == top) {
        return;
    }
    detach();
    filtered_ = top;
    top->installEventFilter(this);
}

void KeyboardShortcutsHandler::detach() {
    if (filtered_) {
        filtered_->removeEventFilter(this);
    }
    filtered_ = nullptr;
}

void KeyboardShortcutsHandler::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!enabled_) {
        return;
    }
    // The window may have been given to us only now.
    attach();
    // Focus is claimed only on the first show, and only when nothing inside the handler already
    // has it, so later shows never take focus back.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        if (!QApplication::focusWidget() || !isAncestorOf(QApplication::focusWidget())) {
            setFocus(Qt::OtherFocusReason);
        }
    }
}

bool KeyboardShortcutsHandler::focusAllows() const {
    // When the application has no focus widget (for instance, the window is inactive), the
    // window's own remembered focus widget decides instead.
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        focus = window()->focusWidget();
    }
    // Allowed when nothing has focus, or the handler, one of its descendants or the window itself
    // has it. A focused widget anywhere else blocks every shortcut.
    return !focus || focus == this || isAncestorOf(focus) || focus == window();
}

bool KeyboardShortcutsHandler::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets every other event go on untouched; a key press reaches the window only
    // after the focused widget has passed it up.
    if (watched != filtered_ || event->type() != QEvent::KeyPress || !enabled_) {
        return false;
    }
    if (WindowOverlay::isOpenOver(this) || !focusAllows()) {
        return false;
    }
    const std::optional<Shortcut> shortcut = matchShortcut(*static_cast<QKeyEvent*>(event));
    if (!shortcut) {
        return false;
    }
    // Accepting and returning true stops the press here, so the window does not process the key
    // any further.
    event->accept();
    run(*shortcut);
    return true;
}

void KeyboardShortcutsHandler::run(Shortcut shortcut) {
    BrowserNotifier& browser = container_.read(browserProvider.notifier());
    // The state is read once before acting, so toggles and zoom steps are computed from the value
    // before this change.
    const BrowserState state = container_.read(browserProvider);
    switch (shortcut) {
        case Shortcut::toggleView:
            browser.setGridView(!state.isGridView());
            break;
        case Shortcut::zoomIn:
            browser.setGridZoom(std::clamp(state.gridZoom() + ZOOM_STEP, 0.0, 1.0));
            break;
        case Shortcut::zoomOut:
            browser.setGridZoom(std::clamp(state.gridZoom() - ZOOM_STEP, 0.0, 1.0));
            break;
        case Shortcut::focusSearch:
            container_.read(searchFocusNodeProvider)->requestFocus();
            break;
        case Shortcut::selectAll:
            _selectAllItems();
            break;
        case Shortcut::refresh:
            // The refresh trigger is a counter, so each press gives a new value (3 becomes 4) that
            // its watchers see as a change.
            container_.read(quovexRefreshTriggerProvider.notifier()).update([](int n) {
                return n + 1;
            });
            break;
        case Shortcut::openSettings:
            showSettingsDialog(container_, this);
            break;
        case Shortcut::togglePlaylistCollapsed:
            browser.togglePlaylistCollapsed();
            break;
        case Shortcut::togglePlaylistArea:
            browser.toggleShowPlaylistArea();
            break;
    }
}

void KeyboardShortcutsHandler::_selectAllItems() {
    // Select-all acts only in grid view and only when there are tiles. It passes the full set of
    // ids along with the first tile.
    if (!container_.read(browserProvider).isGridView()) {
        return;
    }
    const GrowingList<MediaItem> tiles = container_.read(quovexMediaItemsProvider);
    if (tiles.isEmpty()) {
        return;
    }
    // A QSet keeps one entry per id even if two tiles share an id.
    QSet<QString> ids;
    ids.reserve(tiles.size());
    for (const MediaItem& tile : tiles) {
        ids.insert(tile.id());
    }
    container_.read(browserProvider.notifier()).selectAllItems(std::move(ids), tiles.front());
}

}  // namespace quovex::app
