/*
 * Builds the About section of the settings dialog: a card with the version, build and platform, an
 * Updates card, and a card of links. All of its visible text comes from refresh(), which reads the
 * package info, the checking flag, the last error and the last update result. Pressing Check sets
 * the flag and starts runCheck, a coroutine that awaits the update service. Because the section
 * can be deleted while the check is still running, the coroutine holds the section only through a
 * QPointer and keeps its own shared copy of the service.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "app/services/update_service.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/views/settings/settings_dialog_cards.h"
#include "app/views/settings/settings_dialog_sections.h"
#include "platform/async/error_text.h"
#include "platform/desktop/desktop.h"

namespace quovex::app {

using platform::state::ProviderContainer;

namespace {

// The text shown for a version or build that is missing or empty.
const QString UNKNOWN = QStringLiteral("Unknown");

// Chosen at compile time: every build that is not for macOS reports "Linux".
QString platformName() {
#ifdef Q_OS_MACOS
    return QStringLiteral("macOS");
#else
    return QStringLiteral("Linux");
#endif
}

// An address the system may refuse; then nothing happens.
void _openUrl(const QUrl& url) {
    platform::openUrl(url);
}

QLabel* iconLabel(const QString& name, QWidget* parent) {
    auto* icon = new QLabel(name, parent);
    icon->setFont(materialIconFont(18));
    // This property marks the label so that restyleIcons can find it and recolour it.
    icon->setProperty("quovexSettingsIcon", true);
    return icon;
}

// A link: its icon, label, the address in small accent text and an
// open-in-new-window mark; a click opens the address.
class LinkRow : public QWidget {
  public:
    LinkRow(const QString& icon, const QString& label, const QUrl& url, QWidget* parent)
        : QWidget(parent), url_(url) {
        setObjectName(QStringLiteral("linkRow"));
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(12);
        layout->addWidget(iconLabel(icon, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(label, this);
        title->setTextFormat(Qt::PlainText);
        setSettingsText(title, SettingsText::rowTitle);
        texts->addWidget(title);
        auto* address = cardText(url.toString(), this);
        setSettingsText(address, SettingsText::link);
        texts->addWidget(address);
        layout->addLayout(texts, 1);
        layout->addWidget(iconLabel(QStringLiteral("open_in_new"), this));
        activateByKeys(this, [this] { _launchUrl(); });
    }
    QUrl url() const { return url_; }

  protected:
    // Only the focus mark is painted; the row's contents are child widgets.
    void paintEvent(QPaintEvent*) override {
        if (hasFocus()) {
            QPainter painter(this);
            paintSettingsFocusMark(painter, QRectF(rect()).adjusted(0, 2, 0, -2), 6, this);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // As in the rail, the click counts only when the button is released inside the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
            _launchUrl();
        }
    }

  private:
    void _launchUrl() { _openUrl(url_); }

    QUrl url_;
};

class AboutSection : public QWidget {
  public:
    AboutSection(ProviderContainer& container, QWidget* parent)
        : QWidget(parent),
          _updateService(std::make_shared<UpdateService>(
              UpdateService::Options{.clock = container.read(platform::state::clockProvider)})) {
        // build must come first, because refresh writes into the row and button pointers that
        // build sets.
        build();
        _loadPackageInfo();
        refresh();
        watchAppearance(this, [this] {
            styleSettingsText(this);
            restyleSettingsControls(this);
            restyleIcons();
        });
        restyleIcons();
    }

  private:
    void build() {
        auto* column = sectionColumn(this);

        auto* product = new SettingsCard(QStringLiteral("Quovex Browser"), this);
        // version_ and build_ stay empty here; refresh fills them from the package info or with
        // UNKNOWN.
        version_ = new InfoRow(QStringLiteral("Version"), false, product);
        version_->setObjectName(QStringLiteral("versionRow"));
        build_ = new InfoRow(QStringLiteral("Build"), false, product);
        build_->setObjectName(QStringLiteral("buildRow"));
        auto* platformRow = new InfoRow(QStringLiteral("Platform"), false, product);
        platformRow->setValue(platformName());
        product->addRow(version_);
        product->addRow(build_);
        product->addRow(platformRow);
        column->addWidget(product);

        updates_ = new SettingsCard(QStringLiteral("Updates"), this);
        updates_->setObjectName(QStringLiteral("updatesCard"));
        check_ = settingsButton(QStringLiteral("Check"), brand::accent, updates_);
        check_->setObjectName(QStringLiteral("checkForUpdatesButton"));
        connect(check_, &QPushButton::clicked, this, [this] { _runUpdateCheck(); });
        checkRow_ = new SettingRow(QStringLiteral("Check for updates"), QString(), check_);
        checkRow_->setObjectName(QStringLiteral("checkForUpdatesRow"));
        updates_->addRow(checkRow_);
        auto* open = settingsOutlinedButton(QStringLiteral("Open"), updates_);
        open->setObjectName(QStringLiteral("openReleaseButton"));
        // Open and Download both go to the same release address and do nothing until a check has
        // succeeded.
        connect(open, &QPushButton::clicked, this, [this] {
            if (_updateResult) {
                _openUrl(_updateResult->releaseUrl);
            }
        });
        latestRow_ = new SettingRow(QStringLiteral("Latest release"), QString(), open);
        latestRow_->setObjectName(QStringLiteral("latestReleaseRow"));
        updates_->addRow(latestRow_);
        auto* download = settingsButton(QStringLiteral("Download"), brand::accent, updates_);
        download->setObjectName(QStringLiteral("downloadUpdateButton"));
        connect(download, &QPushButton::clicked, this, [this] {
            if (_updateResult) {
                _openUrl(_updateResult->releaseUrl);
            }
        });
        downloadRow_ =
            new SettingRow(QStringLiteral("Download update"),
                           QStringLiteral("Download and replace the app manually"), download);
        downloadRow_->setObjectName(QStringLiteral("downloadUpdateRow"));
        updates_->addRow(downloadRow_);
        column->addWidget(updates_);

        auto* links = new SettingsCard(QStringLiteral("Links"), this);
        links->addRow(new LinkRow(QStringLiteral("code"), QStringLiteral("Quovex Labs on GitHub"),
                                  _updateService->organisationPage(), links));
        links->addRow(new LinkRow(QStringLiteral("bug_report"), QStringLiteral("Report an Issue"),
                                  _updateService->issuesPage(), links));
        column->addWidget(links);
        column->addStretch(1);
    }

    void _loadPackageInfo() {
        // Reads the version and build number once; refresh treats empty strings as unknown.
        _packageInfo =
            PackageInfo{platform::applicationVersion(), platform::applicationBuildNumber()};
    }

    void refresh() {
        // Example: a version of "" with a build of "42" shows "Unknown" as the version and "42" as
        // the build.
        const bool loaded = _packageInfo && !_packageInfo->version.isEmpty();
        version_->setValue(loaded ? _packageInfo->version : UNKNOWN);
        build_->setValue(_packageInfo && !_packageInfo->buildNumber.isEmpty()
                             ? _packageInfo->buildNumber
                             : UNKNOWN);
        if (!_updateResult) {
            updates_->setSubtitle(QStringLiteral("Not checked"));
        } else if (_updateResult->updateAvailable) {
            updates_->setSubtitle(QStringLiteral("Update available: ") +
                                  _updateResult->latestVersion);
        } else {
            updates_->setSubtitle(QStringLiteral("Up to date"));
        }
        // An error from the last check replaces the row's usual hint until the next check clears
        // it.
        checkRow_->setSubtitle(_updateError ? *_updateError
                                            : QStringLiteral("Checks the latest GitHub release"));
        check_->setText(_isChecking ? QStringLiteral("Checking…") : QStringLiteral("Check"));
        // Disabling the button while a check runs keeps the button from starting a second check.
        check_->setEnabled(!_isChecking);
        latestRow_->setVisible(_updateResult.has_value());
        if (_updateResult) {
            latestRow_->setSubtitle(_updateResult->latestVersion);
        }
        // The latest-release row appears after any successful check, and the download row only
        // when that check found a newer version.
        downloadRow_->setVisible(_updateResult && _updateResult->updateAvailable);
    }

    void restyleIcons() {
        const QuovexColors& c = QuovexTheme::of(this);
        for (QLabel* icon : findChildren<QLabel*>()) {
            if (icon->property("quovexSettingsIcon").toBool()) {
                QPalette palette = icon->palette();
                palette.setColor(QPalette::WindowText, c.textSecondary);
                icon->setPalette(palette);
            }
        }
    }

    void _runUpdateCheck() {
        // Guards against a second check starting while one is still running, for example from a
        // key press.
        if (_isChecking) {
            return;
        }
        _isChecking = true;
        // Only the error is cleared; a previous result stays on show until the new check succeeds.
        _updateError.reset();
        refresh();
        // If the installed version is unknown, "0.0.0" is sent so the check can still run.
        const QString current = _packageInfo && !_packageInfo->version.isEmpty()
                                    ? _packageInfo->version
                                    : QStringLiteral("0.0.0");
        // The returned task is not awaited here; the outcome reaches the section later through
        // runCheck.
        runCheck(QPointer<AboutSection>(this), _updateService, current);
    }

    // Ends without effect when the section went meanwhile.
    static QCoro::Task<void> runCheck(QPointer<AboutSection> self,
                                      std::shared_ptr<UpdateService> service, QString current) {
        // result stays empty only when checkForUpdates throws, and in that case failure holds the
        // error text.
        std::optional<AppUpdateCheckResult> result;
        QString failure;
        try {
            QCoro::Task<AppUpdateCheckResult> checking = service->checkForUpdates(current);
            result = co_await checking;
        } catch (...) {
            failure = platform::errorText(std::current_exception());
        }
        // self becomes null once the section is deleted, and from then on nothing may be written
        // to it.
        if (!self) {
            co_return;
        }
        if (result) {
            // A success sets the result and leaves the error cleared; a failure sets the error and
            // keeps whatever result was there before.
            self->_updateResult = result;
        } else {
            self->_updateError = failure;
        }
        self->_isChecking = false;
        self->refresh();
    }

    struct PackageInfo {
        QString version;
        QString buildNumber;
    };

    std::shared_ptr<UpdateService> _updateService;
    // Stays empty until _loadPackageInfo runs in the constructor.
    std::optional<PackageInfo> _packageInfo;
    bool _isChecking = false;
    // Holds a value only when the last check failed; it is cleared each time a check starts.
    std::optional<QString> _updateError;
    // Empty until the first successful check; it controls the card subtitle and which rows are
    // visible.
    std::optional<AppUpdateCheckResult> _updateResult;

    InfoRow* version_ = nullptr;
    InfoRow* build_ = nullptr;
    SettingsCard* updates_ = nullptr;
    QPushButton* check_ = nullptr;
    SettingRow* checkRow_ = nullptr;
    SettingRow* latestRow_ = nullptr;
    SettingRow* downloadRow_ = nullptr;
};

}  // namespace

QWidget* createAboutSection(ProviderContainer& container, QWidget* parent) {
    return new AboutSection(container, parent);
}

}  // namespace quovex::app
