/*
 * Builds the Storage section of the settings dialog: the cache limit and auto-clear settings, a
 * Clear Cache button with the measured cache size, and a Reset All button. Each construction
 * invalidates cacheSizeProvider, so the cache is measured again. The section's refresh callback
 * then shows the measurement's loading, error or value state in the size row. Clearing and
 * resetting run as coroutines started from the click handlers, which discard their tasks. They
 * hold the section only through QPointer, so they can finish after it is deleted and show a
 * floating message only while it still exists. The file also holds formatBytes and the task that
 * measures the cache.
 */
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <chrono>

#include "app/core/utils/failure_reason.h"
#include "app/providers/settings_provider.h"
#include "app/services/video_thumbnail_service.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/quovex_colors.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/floating_message.h"
#include "app/views/settings/settings_dialog_cards.h"
#include "app/views/settings/settings_dialog_sections.h"
#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;
using namespace std::chrono_literals;

namespace {

// The width of the cache-size drop-down and the four seconds each floating message stays up.
constexpr int CACHE_SIZE_WIDTH = 110;
constexpr auto MESSAGE_DURATION = 4s;
constexpr QColor AMBER = argb(0xFFFDAB46);

// A drop-down entry: the limit in megabytes as the item's data and the text shown for it.
struct Choice {
    int value;
    const char* label;
};

// The limits offered, in megabytes; a stored limit not listed here leaves the drop-down blank,
// since findData then gives -1.
constexpr std::array<Choice, 5> CACHE_SIZES{{
    {100, "100 MB"},
    {250, "250 MB"},
    {500, "500 MB"},
    {1000, "1 GB"},
    {2000, "2 GB"},
}};

class StorageSection : public QWidget {
  public:
    // container_ is declared before built_, so build() can invalidate cacheSizeProvider through
    // it. built_ comes before consumer_, so the controls exist before the refresh callback can
    // write into them.
    StorageSection(ProviderContainer& container, QWidget* parent)
        : QWidget(parent),
          container_(container),
          built_(build()),
          consumer_(this, container, [this](WidgetRef& ref) { update(ref); }) {
        watchAppearance(this, [this] {
            styleSettingsText(this);
            restyleSettingsControls(this);
        });
    }

  private:
    SettingsNotifier& notifier() { return container_.read(settingsProvider.notifier()); }
    // The clock is read from the container and handed to showFloatingMessage for the timing of the
    // messages.
    platform::Clock& clock() { return *container_.read(platform::state::clockProvider); }

    bool build() {
        // Measured anew at each showing: thumbnails made since the last look
        // would be missing otherwise.
        container_.invalidate(cacheSizeProvider);
        auto* column = sectionColumn(this);

        auto* cache = new SettingsCard(QStringLiteral("Cache Settings"), this);
        maxSize_ = settingsDropdown(CACHE_SIZE_WIDTH, cache);
        maxSize_->setObjectName(QStringLiteral("maxCacheSizeDropdown"));
        for (const Choice& choice : CACHE_SIZES) {
            maxSize_->addItem(QString::fromLatin1(choice.label), choice.value);
        }
        connect(maxSize_, &QComboBox::activated, this, [this](int index) {
            // Sends only the chosen limit, so picking "1 GB" sends maxSizeMb = 1000. activated
            // fires only on the user's pick.
            notifier().setCacheSettings({.maxSizeMb = maxSize_->itemData(index).toInt()});
        });
        cache->addRow(new SettingRow(QStringLiteral("Maximum Cache Size"),
                                     QStringLiteral("Limit disk space for cached thumbnails"),
                                     maxSize_));
        // clicked is not emitted by update's setChecked, so this switch writes back only on a
        // user's click.
        autoClear_ = new SettingsSwitch(cache);
        autoClear_->setObjectName(QStringLiteral("autoClearCacheSwitch"));
        connect(autoClear_, &SettingsSwitch::clicked, this,
                [this](bool on) { notifier().setCacheSettings({.autoClear = on}); });
        cache->addRow(new SettingRow(QStringLiteral("Auto-Clear Cache"),
                                     QStringLiteral("Clear old cache when limit reached"),
                                     autoClear_));
        column->addWidget(cache);

        auto* clearData = new SettingsCard(QStringLiteral("Clear Data"), this);
        auto* clear = settingsButton(QStringLiteral("Clear Cache"), AMBER, clearData);
        clear->setObjectName(QStringLiteral("clearCacheButton"));
        // The section passes itself as a QPointer so that the coroutine can tell whether the
        // section was deleted while it awaited.
        connect(clear, &QPushButton::clicked, this,
                [this] { clearCache(container_, QPointer<QWidget>(this), &clock()); });
        // update fills the subtitle from the measurement; it stays empty until the first call.
        sizeRow_ = new SettingRow(QStringLiteral("Clear All Cache"), QString(), clear);
        sizeRow_->setObjectName(QStringLiteral("cacheSizeRow"));
        clearData->addRow(sizeRow_);
        // Hidden until a measurement fails. Its retry invalidates cacheSizeProvider, which starts
        // a new measurement and so a "Calculating size..." state.
        sizeFailure_ = new FailureView(FailureView::Form::compact,
                                       [this] { container_.invalidate(cacheSizeProvider); });
        sizeFailure_->setObjectName(QStringLiteral("cacheSizeFailure"));
        sizeFailure_->hide();
        clearData->addWidget(sizeFailure_);
        column->addWidget(clearData);

        auto* reset = new SettingsCard(QStringLiteral("Reset"), this);
        auto* resetAll = settingsButton(QStringLiteral("Reset All"), brand::failure, reset);
        resetAll->setObjectName(QStringLiteral("resetAllButton"));
        connect(resetAll, &QPushButton::clicked, this,
                [this] { resetAllSettings(container_, QPointer<QWidget>(this), &clock()); });
        reset->addRow(new SettingRow(QStringLiteral("Reset All Settings"),
                                     QStringLiteral("Restore all settings to default values"),
                                     resetAll));
        column->addWidget(reset);
        column->addStretch(1);
        return true;
    }

    void update(WidgetRef& ref) {
        const AppSettings& s = ref.watch(settingsProvider);
        {
            const QSignalBlocker blocker(maxSize_);
            maxSize_->setCurrentIndex(maxSize_->findData(s.maxCacheSizeMb()));
        }
        autoClear_->setChecked(s.autoClearCache());
        const auto& size = ref.watch(cacheSizeProvider);
        // Loading is checked before error, so a retry shows "Calculating size..." and hides the
        // failure view. When none of the three branches matches, the subtitle keeps its previous
        // text.
        if (size.isLoading()) {
            sizeRow_->setSubtitle(QStringLiteral("Calculating size..."));
        } else if (size.hasError()) {
            sizeRow_->setSubtitle(QStringLiteral("Remove all cached thumbnails and data"));
        } else if (const qint64* bytes = size.valueOrNull()) {
            sizeRow_->setSubtitle(QStringLiteral("Currently using ") + formatBytes(*bytes));
        }
        const bool failed = !size.isLoading() && size.hasError();
        sizeFailure_->setVisible(failed);
        if (failed) {
            // The failure view gets a fixed title and the error reduced to plain text by
            // plainFailureReason.
            sizeFailure_->setFailure(QStringLiteral("Could not read the size of the cache"),
                                     plainFailureReason(size.error()));
        }
    }

    // Static, so the coroutine frame holds no `this`. Everything it needs arrives as parameters,
    // and the widgets are checked through QPointer after the await.
    static QCoro::Task<void> clearCache(ProviderContainer& container, QPointer<QWidget> section,
                                        platform::Clock* clock) {
        // The container belongs to the window's page: once the window has
        // gone, so may the container, and no size is shown any more.
        const QPointer<QWidget> window(section ? section->window() : nullptr);
        try {
            QCoro::Task<void> clearing = videoThumbnailService().clearCache();
            // The await may outlast both the section and its window; nothing below touches either
            // without checking its pointer first.
            co_await clearing;
        } catch (...) {
            const QString reason = platform::errorText(std::current_exception());
            platform::debugLog(QStringLiteral("[Settings] Clearing the cache failed: ") + reason);
            if (!window) {
                co_return;
            }
            // The size is measured again after a failure as well as after a success.
            container.invalidate(cacheSizeProvider);
            if (section) {
                showFloatingMessage(section, QStringLiteral("Could not clear the cache: ") + reason,
                                    MESSAGE_DURATION, brand::failure, *clock);
            }
            co_return;
        }
        if (!window) {
            co_return;
        }
        container.invalidate(cacheSizeProvider);
        if (section) {
            showFloatingMessage(section, QStringLiteral("Cache cleared successfully"),
                                MESSAGE_DURATION, brand::success, *clock);
        }
    }

    // Asks in a DialogFrame whose Cancel button answers false and whose Reset button answers true.
    static QCoro::Task<void> resetAllSettings(ProviderContainer& container,
                                              QPointer<QWidget> section, platform::Clock* clock) {
        auto* frame = new DialogFrame(QStringLiteral("Reset Settings?"));
        frame->setObjectName(QStringLiteral("resetSettingsDialog"));
        auto* text = new QLabel(
            QStringLiteral(
                "This will reset all settings to their default values. This cannot be undone."),
            frame);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        setSettingsText(text, SettingsText::body);
        frame->setBody(text);
        frame->addResultButton(QStringLiteral("Cancel"), false);
        frame->addResultButton(QStringLiteral("Reset"), true, DialogFrame::ButtonRole::destructive);
        QCoro::Task<std::optional<bool>> asking =
            showDialogFor<bool>(section, frame, DialogOptions{.size = QSize(420, 200)});
        const std::optional<bool> answer = co_await asking;
        // An empty answer counts as Cancel; only a true answer goes on to the reset.
        if (!answer.value_or(false)) {
            co_return;
        }
        try {
            QCoro::Task<void> resetting =
                container.read(settingsProvider.notifier()).resetToDefaults();
            co_await resetting;
        } catch (...) {
            const QString reason = platform::errorText(std::current_exception());
            platform::debugLog(QStringLiteral("[Settings] Resetting the settings failed: ") +
                               reason);
            if (section) {
                showFloatingMessage(section,
                                    QStringLiteral("Could not reset the settings: ") + reason,
                                    MESSAGE_DURATION, brand::failure, *clock);
            }
            co_return;
        }
        // The result message shows only if the section still exists.
        if (section) {
            showFloatingMessage(section, QStringLiteral("Settings reset to defaults"),
                                MESSAGE_DURATION, brand::success, *clock);
        }
    }

    ProviderContainer& container_;
    QComboBox* maxSize_ = nullptr;
    SettingsSwitch* autoClear_ = nullptr;
    SettingRow* sizeRow_ = nullptr;
    FailureView* sizeFailure_ = nullptr;
    bool built_;
    platform::state::Consumer consumer_;
};

}  // namespace

// Binary units, with one decimal below a gigabyte and two from it. 512 gives "512 B", 1536 gives
// 1536 / 1024 = "1.5 KB", 1048576 gives "1.0 MB" and 1073741824 gives "1.00 GB". A negative count
// falls into the first branch.
QString formatBytes(qint64 bytes) {
    constexpr double KB = 1024.0;
    constexpr double MB = 1048576.0;
    constexpr double GB = 1073741824.0;
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        return QString::number(double(bytes) / KB, 'f', 1) + QStringLiteral(" KB");
    }
    if (bytes < 1073741824) {
        return QString::number(double(bytes) / MB, 'f', 1) + QStringLiteral(" MB");
    }
    return QString::number(double(bytes) / GB, 'f', 2) + QStringLiteral(" GB");
}

namespace detail {
// The Ref goes unused. The size comes from the service's awaited task, and an exception thrown
// there leaves this task through the co_await as well.
QCoro::Task<qint64> measureThumbnailCache(platform::state::Ref&) {
    QCoro::Task<qint64> sizing = videoThumbnailService().getCacheSize();
    co_return co_await sizing;
}
}  // namespace detail

// Parented to `parent`, which deletes it along with itself.
QWidget* createStorageSection(ProviderContainer& container, QWidget* parent) {
    return new StorageSection(container, parent);
}

}  // namespace quovex::app
