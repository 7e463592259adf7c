/*
 * Builds the Sharing section of the settings dialog: a signed-out notice, an external-sharing
 * switch, one row per social network and a default share message, all read from and written to the
 * settings provider. Widgets write user changes straight through the settings notifier. The
 * section's consumer watches the authentication and settings providers and re-renders everything
 * in refreshFrom whenever they change. Connecting runs an OAuth flow as a coroutine: setConnecting
 * marks the platform so its row shows spinners, the resulting account is stored as JSON in
 * settings, and the row reads that JSON back through readAccount. Disconnecting asks for
 * confirmation in a dialog before clearing the stored account.
 */
#include "app/views/settings/settings_sharing_section.h"
#include "app/views/common/divider_line.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/social_account.h"
#include "app/providers/auth_providers.h"
#include "app/providers/settings_provider.h"
#include "app/providers/sharing_providers.h"
#include "app/services/social_sharing_service.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/css_color.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_colors.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/floating_message.h"
#include "app/views/common/network_image.h"
#include "app/views/common/spinner.h"
#include "app/views/settings/settings_dialog_cards.h"
#include "platform/json/json_parse.h"
#include "platform/state/consumer.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;
using platform::state::WidgetRef;

constexpr auto MESSAGE_DURATION = 4s;
constexpr int PICTURE_SIZE = 32;
constexpr int CARD_RADIUS = 12;
constexpr QColor LINKEDIN_BLUE = argb(0xFF0A66C2);
constexpr QColor REDDIT_ORANGE = argb(0xFFFF4500);
constexpr QColor EXPIRY_AMBER = argb(0xFFFDAB46);
// Seven days in microseconds (7 × 24 × 3600 × 1,000,000): the window in which a token that has not
// expired yet is flagged as expiring soon.
constexpr qint64 SOON_MICROSECONDS = 7LL * 24 * 3600 * 1'000'000;

// The stored text read as an account, silently none when it cannot be.
std::optional<SocialAccount> readAccount(const std::optional<QString>& text) {
    // No stored text means no account. A parse error or a rejection by fromJson throws and is
    // turned into none below, so callers never see an exception.
    if (!text) {
        return std::nullopt;
    }
    try {
        const QByteArray bytes = text->toUtf8();
        return SocialAccount::fromJson(platform::parseJson<json::Json>(platform::bytesOf(bytes)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A Material icon drawn in one colour.
class IconLabel : public QWidget {
  public:
    IconLabel(QString name, QColor color, int size, QWidget* parent = nullptr)
        : QWidget(parent), name_(std::move(name)), color_(color), size_(size) {
        // The widget is a fixed square, and the icon is drawn at size_ pixels inside it.
        setFixedSize(size, size);
    }
    void set(QString name, QColor color) {
        name_ = std::move(name);
        color_ = color;
        // set lets the same label switch between the warning mark and the expiring-soon mark
        // without being recreated.
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawMaterialIcon(painter, rect(), name_, color_, size_);
    }

  private:
    QString name_;
    QColor color_;
    int size_;
};

// A card of the settings dialog: a title, an optional subtitle and content.
class Card : public QWidget {
  public:
    Card(const QString& title, const QString& subtitle, QWidget* parent)
        : QWidget(parent), title_(new QLabel(title, this)), subtitle_(new QLabel(subtitle, this)) {
        title_->setTextFormat(Qt::PlainText);
        subtitle_->setTextFormat(Qt::PlainText);
        subtitle_->setWordWrap(true);
        // An empty subtitle hides its label, so title-only cards do not reserve a blank line.
        subtitle_->setVisible(!subtitle.isEmpty());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(6);
        layout->addWidget(title_);
        layout->addWidget(subtitle_);
        // Callers add their rows to this inner layout, which sits 6 px below the title block.
        content_ = new QVBoxLayout;
        content_->setContentsMargins(0, 6, 0, 0);
        content_->setSpacing(0);
        layout->addLayout(content_);
        restyle();
        // Fonts and colours are reapplied on every appearance change, since both depend on the
        // theme and the text scale.
        watchAppearance(this, [this] { restyle(); });
    }

    QVBoxLayout* content() const { return content_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // Insetting by half a pixel puts the 1-px border on pixel centres, so it is not cut off at
        // the widget edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CARD_RADIUS, CARD_RADIUS);
        painter.fillPath(box, colors.cardBackground);
        painter.setPen(colors.border);
        painter.drawPath(box);
    }

  private:
    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        title_->setFont(scaledFont(15, QFont::DemiBold));
        title_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.textPrimary)));
        subtitle_->setFont(scaledFont(12));
        subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.textSubtle)));
    }

    QLabel* title_;
    QLabel* subtitle_;
    QVBoxLayout* content_ = nullptr;
};

// An on/off switch in the accent colour.
class Switch : public QAbstractButton {
  public:
    explicit Switch(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 22);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The track is inset 3 px at the top and bottom, so the 22-px-high switch has a 16-px-high
        // pill.
        const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? brand::accent : colors.surfaceAlt4);
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // With the fixed 40 × 22 size the knob is 18 px across. It sits at x = 2 when off and at
        // 40 − 18 − 2 = 20 when on.
        const qreal knob = height() - 4;
        const qreal x = isChecked() ? width() - knob - 2 : 2;
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, 2, knob, knob));
        if (hasFocus()) {
            paintSettingsFocusMark(painter, QRectF(rect()), height() / 2.0, this);
        }
    }
};

// The 32 × 32 leading picture: the account's avatar when there is one, the
// network's icon otherwise (and while the avatar loads or when it fails).
class AccountPicture : public QWidget {
  public:
    AccountPicture(QString icon, QColor color, QWidget* parent)
        : QWidget(parent), icon_(std::move(icon)), color_(color) {
        setFixedSize(PICTURE_SIZE, PICTURE_SIZE);
    }

    void setAvatar(const std::optional<QString>& url) {
        // refresh calls this on every show and appearance change, so an unchanged URL keeps its
        // request instead of restarting the download.
        if (url == url_) {
            return;
        }
        url_ = url;
        // The old request is dropped before a new one starts, so a late result for a previous URL
        // cannot paint over the new one.
        request_.reset();
        if (url_) {
            request_ = ImageLoader::instance().load(
                *url_, DecodeSize::cover({PICTURE_SIZE, PICTURE_SIZE}));
            // Each change of the request repaints the picture. The connection has this as its
            // context, so it ends with the widget.
            connect(request_.get(), &ImageRequest::changed, this, [this] { update(); });
        }
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only a ready image is drawn, clipped to a circle. Loading, failed and absent avatars all
        // fall through to the network icon.
        if (request_ && request_->status() == ImageRequest::Status::ready) {
            QPainterPath circle;
            circle.addEllipse(QRectF(rect()));
            painter.setClipPath(circle);
            painter.drawImage(rect(), request_->image());
            return;
        }
        // The fallback icon is drawn 4 px smaller than the 32-px box.
        drawMaterialIcon(painter, rect(), icon_, color_, PICTURE_SIZE - 4);
    }

  private:
    QString icon_;
    QColor color_;
    std::optional<QString> url_;
    std::shared_ptr<ImageRequest> request_;
};

// One network's row: picture, name, status and its one action.
class SocialAccountRow : public QWidget {
  public:
    SocialAccountRow(const QString& platformName, const QString& icon, QColor color,
                     bool comingSoon, QWidget* parent)
        : QWidget(parent),
          platformName_(platformName),
          comingSoon_(comingSoon),
          picture_(new AccountPicture(icon, color, this)),
          title_(new QLabel(this)),
          statusSpinner_(new Spinner(12, this, brand::accent)),
          status_(new QLabel(this)),
          mark_(new IconLabel(QStringLiteral("warning"), brand::failure, 16, this)),
          actionSpinner_(new Spinner(18, this, brand::accent)),
          action_(new QPushButton(this)) {
        title_->setTextFormat(Qt::PlainText);
        status_->setTextFormat(Qt::PlainText);
        // Not auto-default, so pressing Enter in the dialog does not trigger Connect or
        // Disconnect.
        action_->setAutoDefault(false);
        action_->setCursor(Qt::PointingHandCursor);
        // One button does both jobs: connected_ picks the callback, and an unset callback makes
        // the click do nothing. The button is disabled for coming-soon rows, so neither callback
        // runs for them.
        connect(action_, &QPushButton::clicked, this, [this] {
            if (connected_ && onDisconnect) {
                onDisconnect();
            } else if (!connected_ && onConnect) {
                onConnect();
            }
        });

        auto* statusRow = new QHBoxLayout;
        statusRow->setContentsMargins(0, 0, 0, 0);
        statusRow->setSpacing(6);
        statusRow->addWidget(statusSpinner_);
        statusRow->addWidget(status_);
        statusRow->addWidget(mark_);
        statusRow->addStretch(1);
        auto* text = new QVBoxLayout;
        text->setContentsMargins(0, 0, 0, 0);
        text->setSpacing(2);
        text->addWidget(title_);
        text->addLayout(statusRow);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 10, 0, 10);
        layout->setSpacing(12);
        layout->addWidget(picture_);
        layout->addLayout(text, 1);
        layout->addWidget(actionSpinner_);
        layout->addWidget(action_);
        // Only refresh is hooked to appearance changes. It restyles the row and refills it from
        // the last values given to show.
        watchAppearance(this, [this] { refresh(); });
    }

    std::function<void()> onConnect;
    std::function<void()> onDisconnect;

    // connected means settings hold text for this network, and account is that text parsed.
    // account is absent when the text does not parse, so a row can be connected with no account
    // details.
    void show(bool connected, const std::optional<SocialAccount>& account, bool connecting) {
        connected_ = connected;
        account_ = account;
        connecting_ = connecting;
        refresh();
    }

    QPushButton* action() const { return action_; }

  private:
    void refresh() {
        const QuovexColors& colors = QuovexTheme::of(this);
        // The avatar, display name, username and expiry marks need parsed details. A connected row
        // whose stored text failed to parse shows only the platform name and "Connected".
        const bool withAccount = connected_ && account_.has_value();
        picture_->setAvatar(withAccount ? account_->avatarUrl() : std::nullopt);

        title_->setFont(scaledFont(14, QFont::Medium));
        title_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.textPrimary)));
        title_->setText(withAccount ? platformName_ + QStringLiteral("  ") + account_->displayName()
                                    : platformName_);

        status_->setFont(scaledFont(12));
        QColor statusColor = colors.textMuted;
        QString statusText = QStringLiteral("Not connected");
        // The first match wins: coming soon, then connecting, then the account's username, then
        // plain "Connected", else the default "Not connected". Example: a row that is connecting
        // while it already holds an account shows "Connecting...".
        if (comingSoon_) {
            statusText = QStringLiteral("Coming soon");
        } else if (connecting_) {
            statusText = QStringLiteral("Connecting...");
            statusColor = brand::accent;
        } else if (withAccount) {
            statusText = account_->username();
            statusColor = brand::success;
        } else if (connected_) {
            statusText = QStringLiteral("Connected");
            statusColor = brand::success;
        }
        status_->setText(statusText);
        status_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(statusColor)));
        statusSpinner_->setVisible(connecting_ && !comingSoon_);

        // The mark is hidden by default, so a mark from an earlier state does not linger when the
        // account changes or the token is renewed.
        mark_->setVisible(false);
        if (withAccount && account_->expiresAt()) {
            const DateTime now = DateTime::now();
            if (account_->isExpired(now)) {
                mark_->set(QStringLiteral("warning"), brand::failure);
                mark_->setToolTip(QStringLiteral("Token expired - reconnect to continue sharing"));
                mark_->setVisible(true);
            } else if (account_->expiresAt()->isBefore(now.addMicroseconds(SOON_MICROSECONDS))) {
                mark_->set(QStringLiteral("schedule"), EXPIRY_AMBER);
                mark_->setToolTip(QStringLiteral("Token expires soon"));
                mark_->setVisible(true);
            }
        }

        // While connecting, a spinner takes the action button's place. Coming-soon rows never show
        // the spinner, whatever connecting says.
        actionSpinner_->setVisible(connecting_ && !comingSoon_);
        action_->setVisible(!(connecting_ && !comingSoon_));
        action_->setFont(scaledFont(13, QFont::Medium));
        QColor tone = brand::accent;
        if (comingSoon_) {
            action_->setText(QStringLiteral("Coming Soon"));
            action_->setEnabled(false);
            tone = colors.textDisabled;
        } else if (connected_) {
            action_->setText(QStringLiteral("Disconnect"));
            action_->setEnabled(true);
            tone = brand::failure;
        } else {
            action_->setText(QStringLiteral("Connect"));
            action_->setEnabled(true);
        }
        // The icon is cleared first because a connected row has no icon and would otherwise keep
        // the previous Connect icon.
        action_->setIcon(QIcon());
        const QString iconName = comingSoon_  ? QStringLiteral("schedule")
                                 : connected_ ? QString()
                                              : QStringLiteral("link");
        if (!iconName.isEmpty()) {
            // The pixmap is sized in device pixels and tagged with the ratio, so the 16-px icon
            // stays sharp on high-density screens.
            QPixmap pixmap(QSize(16, 16) * devicePixelRatioF());
            pixmap.setDevicePixelRatio(devicePixelRatioF());
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            drawMaterialIcon(painter, QRectF(0, 0, 16, 16), iconName, tone, 16);
            painter.end();
            action_->setIcon(QIcon(pixmap));
        }
        // The text, the focus border and the icon share one tone: accent for Connect, failure for
        // Disconnect and the disabled colour for Coming Soon.
        action_->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                           " border-radius: 8px; padding: 6px 10px; }"
                           "QPushButton:hover { background: %2; }"
                           "QPushButton:focus { outline: none; border: 1px solid %1; }")
                .arg(cssColor(tone), cssColor(colors.surfaceAlt1)));
    }

    QString platformName_;
    bool comingSoon_;
    bool connected_ = false;
    bool connecting_ = false;
    std::optional<SocialAccount> account_;
    AccountPicture* picture_;
    QLabel* title_;
    Spinner* statusSpinner_;
    QLabel* status_;
    IconLabel* mark_;
    Spinner* actionSpinner_;
    QPushButton* action_;
};

// Index 2 of the settings dialog.
class SharingSection : public QWidget {
  public:
    // Cards are built in display order. Either signedOut_ alone or the other three cards are
    // visible, as refreshFrom decides.
    SharingSection(platform::state::ProviderContainer& container, QWidget* parent)
        : QWidget(parent), container_(container) {
        setObjectName(QStringLiteral("sharingSection"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);

        signedOut_ = new Card(QStringLiteral("Sharing"), QString(), this);
        auto* notice = new QHBoxLayout;
        notice->setSpacing(10);
        notice->addWidget(
            new IconLabel(QStringLiteral("info"), brand::information, 20, signedOut_));
        signedOutText_ =
            new QLabel(QStringLiteral("Sign in to enable social media sharing."), signedOut_);
        signedOutText_->setTextFormat(Qt::PlainText);
        signedOutText_->setWordWrap(true);
        notice->addWidget(signedOutText_, 1);
        signedOut_->content()->addLayout(notice);
        layout->addWidget(signedOut_);

        external_ = new Card(QStringLiteral("External Sharing"), QString(), this);
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        enableTitle_ = new QLabel(QStringLiteral("Enable Sharing"), external_);
        enableSubtitle_ =
            new QLabel(QStringLiteral("Allow sharing assets to social media"), external_);
        for (QLabel* label : {enableTitle_, enableSubtitle_}) {
            label->setTextFormat(Qt::PlainText);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        switch_ = new Switch(external_);
        switch_->setAccessibleName(QStringLiteral("Enable Sharing"));
        // clicked fires only on user input, so setChecked in refreshFrom never writes back. The
        // new value returns through the consumer.
        connect(switch_, &Switch::clicked, this, [this](bool on) {
            container_.read(settingsProvider.notifier()).setExternalSharing(on);
        });
        row->addWidget(switch_);
        external_->content()->addLayout(row);
        layout->addWidget(external_);

        accounts_ =
            new Card(QStringLiteral("Connected Accounts"),
                     QStringLiteral("Connect accounts to share assets directly via API"), this);
        // Each entry holds a title, a platform key, an icon, a colour and a coming-soon flag. The
        // order must match the stored and names arrays in refreshFrom, which index rows_ the same
        // way.
        const std::array<std::tuple<QString, QString, QString, QColor, bool>, 3> networks = {{
            {QStringLiteral("Twitter / X"), QStringLiteral("Twitter"), QStringLiteral("circle"),
             QColor(Qt::black), false},
            {QStringLiteral("LinkedIn"), QStringLiteral("LinkedIn"), QStringLiteral("circle"),
             LINKEDIN_BLUE, false},
            {QStringLiteral("Reddit"), QStringLiteral("Reddit"), QStringLiteral("forum"),
             REDDIT_ORANGE, true},
        }};
        for (std::size_t i = 0; i < networks.size(); ++i) {
            const auto& [title, name, icon, color, comingSoon] = networks[i];
            // A divider goes between rows, never before the first one.
            if (i > 0) {
                QWidget* line = dividerLine(accounts_);
                line->setObjectName(QStringLiteral("divider"));
                accounts_->content()->addWidget(line);
            }
            auto* account = new SocialAccountRow(title, icon, color, comingSoon, accounts_);
            account->setObjectName(QStringLiteral("account") + name);
            // The key is copied into both callbacks, so each row keeps its own platform after the
            // loop ends.
            const QString platform = name;
            account->onConnect = [this, platform] { _connectAccount(platform); };
            account->onDisconnect = [this, platform] { _disconnectAccount(platform); };
            rows_[i] = account;
            accounts_->content()->addWidget(account);
        }
        layout->addWidget(accounts_);

        message_ = new Card(QStringLiteral("Share Message"), QString(), this);
        field_ = new QPlainTextEdit(message_);
        field_->setObjectName(QStringLiteral("shareMessageField"));
        field_->setPlaceholderText(QStringLiteral("Default message when sharing..."));
        field_->setTabChangesFocus(true);
        // The stored message is loaded before textChanged is connected, so filling the field does
        // not write it straight back.
        field_->setPlainText(container_.read(settingsProvider).defaultShareMessage());
        // Every edit is saved at once. There is no separate save step.
        connect(field_, &QPlainTextEdit::textChanged, this, [this] {
            container_.read(settingsProvider.notifier())
                .setDefaultShareMessage(field_->toPlainText());
        });
        message_->content()->addWidget(field_);
        layout->addWidget(message_);
        layout->addStretch(1);

        restyle();
        watchAppearance(this, [this] { restyle(); });
        // Renders the current provider state once at construction instead of waiting for the first
        // change.
        consumer_.updateNow();
    }

    // A connection this section started ends with it: its callback port is
    // freed and the browser is not told of a success nobody keeps.
    ~SharingSection() override {
        if (_connectingPlatform) {
            if (const std::shared_ptr<OAuthService> service = connectingService_.lock()) {
                service->cancelPendingFlow();
            }
        }
    }

  private:
    // The consumer calls this, and the watch calls subscribe the section, so later changes to
    // sign-in state or settings call it again.
    void refreshFrom(WidgetRef& ref) {
        const bool signedIn = ref.watch(isAuthenticatedProvider);
        const AppSettings settings = ref.watch(settingsProvider);
        signedOut_->setVisible(!signedIn);
        external_->setVisible(signedIn);
        accounts_->setVisible(signedIn);
        message_->setVisible(signedIn);
        {
            // Blocks the switch's signals while it mirrors the stored setting, so this change
            // emits nothing.
            const QSignalBlocker block(switch_);
            switch_->setChecked(settings.enableExternalSharing());
        }
        const std::array<std::optional<QString>, 3> stored = {settings.twitterAccountJson(),
                                                              settings.linkedInAccountJson(),
                                                              settings.redditAccountJson()};
        const std::array<QString, 3> names = {QStringLiteral("Twitter"), QStringLiteral("LinkedIn"),
                                              QStringLiteral("Reddit")};
        // connected means stored text exists, whether or not it parses. connecting is true only
        // for the row whose key matches _connectingPlatform.
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            rows_[i]->show(stored[i].has_value(), readAccount(stored[i]),
                           _connectingPlatform == names[i]);
        }
    }

    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        signedOutText_->setFont(scaledFont(13));
        signedOutText_->setStyleSheet(
            QStringLiteral("color: %1;").arg(cssColor(colors.textSecondary)));
        enableTitle_->setFont(scaledFont(14, QFont::Medium));
        enableTitle_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.textPrimary)));
        enableSubtitle_->setFont(scaledFont(12));
        enableSubtitle_->setStyleSheet(
            QStringLiteral("color: %1;").arg(cssColor(colors.textSubtle)));
        field_->setFont(scaledFont(13));
        // The field is two lines of text high, plus 22 px for the padding and the border.
        field_->setFixedHeight(QFontMetrics(field_->font()).lineSpacing() * 2 + 22);
        // The focus style widens the border to 2 px and trims the padding by 1 px, so the text
        // does not shift when focus arrives.
        field_->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 8px; padding: 4px 6px; }"
                           "QPlainTextEdit:focus { border: 2px solid %4; padding: 3px 5px; }")
                .arg(cssColor(colors.surfaceAlt1), cssColor(colors.textPrimary),
                     cssColor(colors.inputBorder), cssColor(brand::accent)));
    }

    bool stillShown() const { return isVisible(); }

    // Storing the platform does not change the rows by itself. The scheduled consumer update
    // re-runs refreshFrom, which shows or hides the spinners.
    void setConnecting(std::optional<QString> platform) {
        _connectingPlatform = std::move(platform);
        consumer_.scheduleUpdate();
    }

    // The returned task is not awaited: the flow runs on in the background and this call returns
    // at once.
    void _connectAccount(const QString& platform) { runConnect(platform); }

    // platform is taken by value, so the coroutine frame owns its own copy across each suspension.
    QCoro::Task<void> runConnect(QString platform) {
        // The section can be destroyed while the browser flow is pending. self is then null, and
        // every member access below is skipped.
        QPointer<SharingSection> self(this);
        setConnecting(platform);
        std::optional<SocialAccount> account;
        std::optional<QString> error;
        try {
            const std::shared_ptr<OAuthService> service = container_.read(oauthServiceProvider);
            // A missing service turns the configuration's problem text into an exception, so the
            // user sees it through the same error message as a failed flow.
            if (!service) {
                throw std::runtime_error(container_.read(xApiConfigProvider).problem.toStdString());
            }
            // Kept weak so the destructor can cancel a pending flow without keeping the service
            // alive.
            connectingService_ = service;
            // Any platform other than Twitter takes the LinkedIn flow. Reddit's row cannot start a
            // flow, because its button is disabled.
            account = platform == QLatin1String("Twitter")
                          ? co_await service->authenticateTwitter()
                          : co_await service->authenticateLinkedIn();
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        if (!self) {
            co_return;
        }
        // A hidden section shows no message and does not store the account, but it still clears
        // the connecting state.
        if (!stillShown()) {
            setConnecting(std::nullopt);
            co_return;
        }
        if (error) {
            showFloatingMessage(
                this,
                QStringLiteral("Error connecting to ") + platform + QStringLiteral(": ") + *error,
                MESSAGE_DURATION, brand::failure);
        } else if (!account) {
            showFloatingMessage(this,
                                QStringLiteral("Failed to connect to ") + platform +
                                    QStringLiteral(". Please try again."),
                                MESSAGE_DURATION, brand::failure);
        } else {
            // The account is stored as JSON text. The settings change reaches refreshFrom through
            // the consumer, which is what turns the row to connected.
            const QString text = QString::fromStdString(account->toJson().dump());
            SettingsNotifier& settings = container_.read(settingsProvider.notifier());
            if (platform == QLatin1String("Twitter")) {
                settings.connectTwitterAccount(text);
            } else {
                settings.connectLinkedInAccount(text);
            }
            showFloatingMessage(this,
                                QStringLiteral("Connected to ") + platform +
                                    QStringLiteral(" as ") + account->displayName(),
                                MESSAGE_DURATION, brand::success);
        }
        // Reached on both the error path and the success path, so the spinner always goes away
        // once a shown section finishes.
        setConnecting(std::nullopt);
    }

    void _disconnectAccount(const QString& platform) { runDisconnect(platform); }

    // runConnect's by-value and QPointer reasoning applies here too, since the confirmation dialog
    // suspends this coroutine.
    QCoro::Task<void> runDisconnect(QString platform) {
        QPointer<SharingSection> self(this);
        auto* frame =
            new DialogFrame(QStringLiteral("Disconnect ") + platform + QStringLiteral("?"));
        auto* text = new QLabel(QStringLiteral("You will no longer be able to share directly to ") +
                                platform + QStringLiteral(" until you reconnect."));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(scaledFont(14));
        text->setStyleSheet(
            QStringLiteral("color: %1;").arg(cssColor(QuovexTheme::of(this).textSecondary)));
        frame->setBody(text);
        frame->addResultButton(QStringLiteral("Cancel"), false);
        frame->addResultButton(QStringLiteral("Disconnect"), true,
                               DialogFrame::ButtonRole::destructive);
        // Cancel gives false, Disconnect gives true and a dismissed dialog gives no value. Only an
        // explicit true goes on.
        const std::optional<bool> confirmed = co_await showDialogFor<bool>(this, frame, {});
        if (!self || confirmed != true) {
            co_return;
        }
        // Clearing the stored account is enough: the consumer refresh turns the row back to Not
        // connected.
        SettingsNotifier& settings = container_.read(settingsProvider.notifier());
        if (platform == QLatin1String("Twitter")) {
            settings.disconnectTwitterAccount();
        } else {
            settings.disconnectLinkedInAccount();
        }
        showFloatingMessage(this, QStringLiteral("Disconnected from ") + platform, MESSAGE_DURATION,
                            brand::information);
    }

    platform::state::ProviderContainer& container_;
    // Key of the platform whose connection flow is running, or none when idle. It also tells the
    // destructor whether there is a flow to cancel.
    std::optional<QString> _connectingPlatform;
    std::weak_ptr<OAuthService> connectingService_;
    Card* signedOut_ = nullptr;
    QLabel* signedOutText_ = nullptr;
    Card* external_ = nullptr;
    QLabel* enableTitle_ = nullptr;
    QLabel* enableSubtitle_ = nullptr;
    Switch* switch_ = nullptr;
    Card* accounts_ = nullptr;
    // The constructor fills this in network order. Each entry is null until then.
    std::array<SocialAccountRow*, 3> rows_{};
    Card* message_ = nullptr;
    QPlainTextEdit* field_ = nullptr;
    // Declared last, so it is initialised after every widget pointer. The rows_ check skips any
    // callback that comes before the constructor has built the rows.
    platform::state::Consumer consumer_{this, container_, [this](WidgetRef& ref) {
                                            if (rows_[0]) {
                                                refreshFrom(ref);
                                            }
                                        }};
};

}  // namespace

// The section is parented to parent, which owns it and deletes it.
QWidget* createSharingSection(platform::state::ProviderContainer& container, QWidget* parent) {
    return new SharingSection(container, parent);
}

}  // namespace quovex::app
