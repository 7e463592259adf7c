/*
 * Builds the Preferences and Keyboard Shortcuts sections of the settings dialog. Each section
 * builds its cards once in its constructor. A platform::state::Consumer then calls a callback that
 * copies the watched AppSettings into the controls. User input goes the other way, through the
 * SettingsNotifier read from the container. Controls whose change signal also fires on
 * programmatic sets are updated under a QSignalBlocker, so only the user's moves write back to the
 * settings. Both sections restyle their text and controls whenever watchAppearance reports a theme
 * or text-size change.
 */
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include "app/providers/settings_provider.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/settings/settings_dialog_cards.h"
#include "app/views/settings/settings_dialog_sections.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

constexpr int ZOOM_STEPS = 1000;
constexpr int ZOOM_SLIDER_WIDTH = 120;
constexpr int FONT_ROW_WIDTH = 140;
constexpr int INTERVAL_WIDTH = 90;
// The font slider has FONT_DIVISIONS + 1 positions, 0 to 4, standing for the scales FONT_MIN +
// FONT_STEP * position: 0.8, 0.9, 1.0, 1.1 and 1.2.
constexpr double FONT_MIN = 0.8;
constexpr double FONT_STEP = 0.1;
constexpr int FONT_DIVISIONS = 4;

// A drop-down entry: the value stored as the item's data and the text shown for it.
struct Choice {
    int value;
    const char* label;
};

// The refresh intervals in seconds, the value that setAutoRefresh receives; a stored interval not
// listed here leaves the drop-down blank.
constexpr std::array<Choice, 5> INTERVALS{{
    {0, "Real-time"},
    {60, "60s"},
    {120, "120s"},
    {300, "5m"},
    {600, "10m"},
}};

struct Shortcut {
    const char* action;
    const char* keys;
};

// The rows of the Available Shortcuts card, action name then key text; they are only shown as text
// here and bind no keys.
constexpr std::array<Shortcut, 12> SHORTCUTS{{
    {"Toggle View Mode", "Ctrl + G"},
    {"Zoom In", "Ctrl + +"},
    {"Zoom Out", "Ctrl + -"},
    {"Search", "Ctrl + F"},
    {"Select All", "Ctrl + A"},
    {"Refresh", "F5"},
    {"Delete from Playlist", "Delete"},
    {"Open Settings", "Ctrl + ,"},
    {"Toggle Playlists Sidebar", "Ctrl + B"},
    {"Toggle Playlist Area", "Ctrl + Shift + B"},
    {"Navigate Items", "↑ ↓ ← →"},
    {"Open Item", "Space"},
}};

// Restyles the text roles first and then the themed controls under `root`; both sections run it on
// each appearance change.
void restyleTree(QWidget* root) {
    styleSettingsText(root);
    restyleSettingsControls(root);
}

// A SettingsSwitch with an object name, so that each switch of a section can be found by that
// name.
SettingsSwitch* settingsSwitch(const char* name, QWidget* parent) {
    auto* toggle = new SettingsSwitch(parent);
    toggle->setObjectName(QString::fromLatin1(name));
    return toggle;
}

// The position of a stored scale on the five-step slider; out-of-range
// values sit at an end.
int fontPosition(double scale) {
    // lround absorbs floating error: a scale of 1.0 gives (1.0 - 0.8) / 0.1 = 1.9999…, rounded to
    // 2; 1.5 gives 7 and 0.5 gives -3, clamped to 4 and 0.
    return std::clamp(int(std::lround((scale - FONT_MIN) / FONT_STEP)), 0, FONT_DIVISIONS);
}

// The View, Auto-Refresh and Appearance cards. Members are initialised in declaration order:
// container_, then built_ through build(), which creates every control, and only then consumer_,
// whose callback writes into those controls, so they exist before it can run.
class PreferencesSection : public QWidget {
  public:
    PreferencesSection(ProviderContainer& container, QWidget* parent)
        : QWidget(parent),
          container_(container),
          built_(build()),
          consumer_(this, container, [this](WidgetRef& ref) { update(ref); }) {
        watchAppearance(this, [this] { restyleTree(this); });
    }

  private:
    // Every write goes through the notifier read from the container at the moment of the user's
    // action.
    SettingsNotifier& notifier() { return container_.read(settingsProvider.notifier()); }

    bool build() {
        auto* column = sectionColumn(this);

        auto* view = new SettingsCard(QStringLiteral("View"), this);
        listView_ = settingsSwitch("defaultListViewSwitch", view);
        // The switches report `clicked`, which the setChecked calls in update do not emit, so they
        // need no signal blocker.
        connect(listView_, &SettingsSwitch::clicked, this,
                [this](bool on) { notifier().setDefaultToListView(on); });
        view->addRow(new SettingRow(QStringLiteral("Default to List View"),
                                    QStringLiteral("Open browser in list view instead of gallery"),
                                    listView_));
        zoom_ = settingsSlider(view);
        zoom_->setObjectName(QStringLiteral("defaultZoomSlider"));
        zoom_->setRange(0, ZOOM_STEPS);
        zoom_->setFixedWidth(ZOOM_SLIDER_WIDTH);
        // Updates from the settings are made under a blocker: only the user reaches here.
        connect(zoom_, &QSlider::valueChanged, this,
                [this](int value) { notifier().setDefaultGridZoom(double(value) / ZOOM_STEPS); });
        view->addRow(new SettingRow(QStringLiteral("Default Zoom Level"),
                                    QStringLiteral("Thumbnail size when opening browser"), zoom_));
        deprecated_ = settingsSwitch("includeDeprecatedSwitch", view);
        connect(deprecated_, &SettingsSwitch::clicked, this,
                [this](bool on) { notifier().setIncludeDeprecated(on); });
        view->addRow(new SettingRow(
            QStringLiteral("Include Deprecated"),
            QStringLiteral("Show deprecated items and revisions (rendered transparently)"),
            deprecated_));
        column->addWidget(view);

        auto* refresh = new SettingsCard(QStringLiteral("Auto-Refresh"), this);
        autoRefresh_ = settingsSwitch("autoRefreshSwitch", refresh);
        connect(autoRefresh_, &SettingsSwitch::clicked, this,
                [this](bool on) { notifier().setAutoRefresh(on); });
        refresh->addRow(new SettingRow(
            QStringLiteral("Enable Auto-Refresh"),
            QStringLiteral("Use real-time events (with periodic fallback) to keep this view fresh"),
            autoRefresh_));
        interval_ = settingsDropdown(INTERVAL_WIDTH, refresh);
        interval_->setObjectName(QStringLiteral("refreshIntervalDropdown"));
        for (const Choice& choice : INTERVALS) {
            interval_->addItem(QString::fromUtf8(choice.label), choice.value);
        }
        // activated fires only on a user's pick. Choosing an interval also turns auto-refresh on
        // with the chosen seconds: picking "5m" sends setAutoRefresh(true, 300).
        connect(interval_, &QComboBox::activated, this, [this](int index) {
            notifier().setAutoRefresh(true, interval_->itemData(index).toInt());
        });
        // Kept as a member so that update can hide the whole row while auto-refresh is off.
        intervalRow_ =
            new SettingRow(QStringLiteral("Refresh Interval"),
                           QStringLiteral("How often to refresh (in seconds)"), interval_);
        intervalRow_->setObjectName(QStringLiteral("refreshIntervalRow"));
        refresh->addRow(intervalRow_);
        column->addWidget(refresh);

        auto* appearance = new SettingsCard(QStringLiteral("Appearance"), this);
        dark_ = settingsSwitch("darkThemeSwitch", appearance);
        connect(dark_, &SettingsSwitch::clicked, this,
                [this](bool on) { notifier().setDarkTheme(on); });
        appearance->addRow(new SettingRow(QStringLiteral("Dark Theme"),
                                          QStringLiteral("Use dark color scheme"), dark_));
        // The font control: an "S" label, the five-position slider taking the free width, and an
        // "L" label, all in a fixed 140-pixel box.
        auto* fontControl = new QWidget(appearance);
        fontControl->setFixedWidth(FONT_ROW_WIDTH);
        auto* fontLayout = new QHBoxLayout(fontControl);
        fontLayout->setContentsMargins(0, 0, 0, 0);
        fontLayout->setSpacing(6);
        auto* small = new QLabel(QStringLiteral("S"), fontControl);
        setSettingsText(small, SettingsText::subtitle);
        fontLayout->addWidget(small);
        fontScale_ = settingsSlider(fontControl);
        fontScale_->setObjectName(QStringLiteral("fontScaleSlider"));
        fontScale_->setRange(0, FONT_DIVISIONS);
        // A page step of 1 makes each page key move exactly one scale step, as each tick marks
        // one.
        fontScale_->setPageStep(1);
        fontScale_->setTickInterval(1);
        connect(fontScale_, &QSlider::valueChanged, this, [this](int position) {
            // Rounds to one decimal to drop floating noise: position 3 gives 0.8 + 0.1 * 3 =
            // 1.1000000000000001, which times 10 rounds to 11 and is stored as 1.1.
            notifier().setUIFontScale(std::round((FONT_MIN + FONT_STEP * position) * 10) / 10);
        });
        fontLayout->addWidget(fontScale_, 1);
        auto* large = new QLabel(QStringLiteral("L"), fontControl);
        setSettingsText(large, SettingsText::rowTitle);
        fontLayout->addWidget(large);
        fontRow_ = new SettingRow(QStringLiteral("UI Font Size"), QString(), fontControl);
        fontRow_->setObjectName(QStringLiteral("fontSizeRow"));
        appearance->addRow(fontRow_);
        column->addWidget(appearance);
        column->addStretch(1);
        return true;
    }

    // Copies every watched setting into the controls on each consumer call; the blockers around
    // the sliders and the drop-down keep these programmatic sets from echoing back through the
    // notifier.
    void update(WidgetRef& ref) {
        const AppSettings& s = ref.watch(settingsProvider);
        listView_->setChecked(s.defaultToListView());
        {
            const QSignalBlocker blocker(zoom_);
            zoom_->setValue(int(std::lround(s.defaultGridZoom() * ZOOM_STEPS)));
        }
        deprecated_->setChecked(s.includeDeprecated());
        autoRefresh_->setChecked(s.autoRefreshEnabled());
        intervalRow_->setVisible(s.autoRefreshEnabled());
        {
            const QSignalBlocker blocker(interval_);
            // A value that is no choice leaves the box blank.
            interval_->setCurrentIndex(interval_->findData(s.autoRefreshIntervalSeconds()));
        }
        dark_->setChecked(s.useDarkTheme());
        {
            const QSignalBlocker blocker(fontScale_);
            fontScale_->setValue(fontPosition(s.uiFontScale()));
        }
        // The subtitle names the current scale, so 1.1 reads "Text size across the browser
        // (Large)".
        fontRow_->setSubtitle(QStringLiteral("Text size across the browser (") +
                              fontSizeLabel(s.uiFontScale()) + QStringLiteral(")"));
    }

    ProviderContainer& container_;
    SettingsSwitch* listView_ = nullptr;
    QSlider* zoom_ = nullptr;
    SettingsSwitch* deprecated_ = nullptr;
    SettingsSwitch* autoRefresh_ = nullptr;
    QComboBox* interval_ = nullptr;
    SettingRow* intervalRow_ = nullptr;
    SettingsSwitch* dark_ = nullptr;
    QSlider* fontScale_ = nullptr;
    SettingRow* fontRow_ = nullptr;
    // Exists only to run build() at its place in the initialiser order; its value is always true.
    bool built_;
    platform::state::Consumer consumer_;
};

// The keys of a shortcut in a small bordered box, in a monospace font.
class KeyCap : public QLabel {
  public:
    // Plain text so that a key string is never read as rich text; styled at once and again on each
    // appearance change.
    KeyCap(const QString& keys, QWidget* parent) : QLabel(keys, parent) {
        setTextFormat(Qt::PlainText);
        setObjectName(QStringLiteral("shortcutKeys"));
        restyle();
        watchAppearance(this, [this] { restyle(); });
    }

  private:
    void restyle() {
        const QuovexColors& c = QuovexTheme::of(this);
        // The family is set to "monospace" with a monospace style hint, so the font matcher falls
        // back to a monospace face; the stylesheet colours use HexArgb so the theme's alpha is
        // kept.
        QFont mono = scaledFont(12);
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        setFont(mono);
        setStyleSheet(
            QStringLiteral("QLabel { color: %1; border: 1px solid %2;"
                           " border-radius: 4px; padding: 2px 8px; }")
                .arg(c.textSecondary.name(QColor::HexArgb), c.inputBorder.name(QColor::HexArgb)));
    }
};

// One switch bound to keyboardShortcutsEnabled and a table card built from SHORTCUTS, with the
// same initialiser order as PreferencesSection: build() runs before consumer_ exists.
class ShortcutsSection : public QWidget {
  public:
    ShortcutsSection(ProviderContainer& container, QWidget* parent)
        : QWidget(parent),
          container_(container),
          built_(build()),
          consumer_(this, container, [this](WidgetRef& ref) {
              // The callback touches only the switch; the table never changes after build().
              enabled_->setChecked(ref.watch(settingsProvider).keyboardShortcutsEnabled());
          }) {
        watchAppearance(this, [this] { restyleTree(this); });
    }

  private:
    bool build() {
        auto* column = sectionColumn(this);
        auto* keyboard = new SettingsCard(QStringLiteral("Keyboard Shortcuts"), this);
        enabled_ = settingsSwitch("keyboardShortcutsSwitch", keyboard);
        connect(enabled_, &SettingsSwitch::clicked, this, [this](bool on) {
            container_.read(settingsProvider.notifier()).setKeyboardShortcutsEnabled(on);
        });
        keyboard->addRow(new SettingRow(
            QStringLiteral("Enable Keyboard Shortcuts"),
            QStringLiteral("Use keyboard to navigate and control the browser"), enabled_));
        column->addWidget(keyboard);

        auto* table = new SettingsCard(QStringLiteral("Available Shortcuts"), this);
        table->setObjectName(QStringLiteral("availableShortcutsCard"));
        for (const Shortcut& shortcut : SHORTCUTS) {
            auto* row = new QWidget(table);
            auto* layout = new QHBoxLayout(row);
            // 7 pixels above and below each row. The action label takes stretch 1 and wraps, so a
            // long action name makes the row taller instead of pushing the key box off the right.
            layout->setContentsMargins(0, 7, 0, 7);
            auto* action = new QLabel(QString::fromUtf8(shortcut.action), row);
            action->setTextFormat(Qt::PlainText);
            action->setWordWrap(true);
            setSettingsText(action, SettingsText::body);
            layout->addWidget(action, 1);
            layout->addWidget(new KeyCap(QString::fromUtf8(shortcut.keys), row));
            table->addRow(row);
        }
        column->addWidget(table);
        column->addStretch(1);
        return true;
    }

    ProviderContainer& container_;
    SettingsSwitch* enabled_ = nullptr;
    bool built_;
    platform::state::Consumer consumer_;
};

}  // namespace

QString fontSizeLabel(double scale) {
    if (scale <= 0.85) {
        return QStringLiteral("Small");
    }
    if (scale <= 0.95) {
        return QStringLiteral("Compact");
    }
    if (scale <= 1.05) {
        return QStringLiteral("Normal");
    }
    if (scale <= 1.15) {
        return QStringLiteral("Large");
    }
    return QStringLiteral("Extra Large");
}

// Parented to `parent`, which deletes it along with itself.
QWidget* createPreferencesSection(ProviderContainer& container, QWidget* parent) {
    return new PreferencesSection(container, parent);
}

QWidget* createShortcutsSection(ProviderContainer& container, QWidget* parent) {
    return new ShortcutsSection(container, parent);
}

}  // namespace quovex::app
