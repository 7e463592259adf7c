/*
 * Builds the account page of the settings dialog and keeps it in step with sign-in state. The
 * constructor builds four cards once: profile, organization, public-project browsing and session.
 * After that, update() only shows, hides and fills them from the auth, user, session and settings
 * providers, which it reads through the WidgetRef the Consumer passes it. An appearance watch
 * restyles text, controls and icons. Sign-out runs as a coroutine that dismisses the dialog and
 * then reports any failure over the window. getAvatarInitial picks the letter the placeholder
 * circle shows.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/auth_providers.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/session_provider.h"
#include "app/providers/settings_provider.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/floating_message.h"
#include "app/views/common/network_image.h"
#include "app/views/common/sign_out_failure.h"
#include "app/views/common/window_overlay.h"
#include "app/views/settings/settings_dialog_cards.h"
#include "app/views/settings/settings_dialog_sections.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

// Sets both the placeholder and the photo size. The photo's border radius is half of this, 32,
// which rounds the 64-pixel square into a circle.
constexpr int AVATAR_SIZE = 64;
constexpr QColor AMBER = argb(0xFFFDAB46);

// Passed to SafeNetworkImage as the photo's timeout, 3000 ms.
constexpr std::chrono::milliseconds AVATAR_TIMEOUT{3000};

// The avatar's stand-in while the photo is checked, and for a missing or dead
// photo: the initial on an accent circle.
class AvatarPlaceholder : public QWidget {
  public:
    explicit AvatarPlaceholder(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("avatarPlaceholder"));
        setFixedSize(AVATAR_SIZE, AVATAR_SIZE);
    }
    // Repaints only when the letter really changes, because update() calls this on every pass even
    // when the user is the same.
    void setInitial(const QString& initial) {
        if (initial != initial_) {
            initial_ = initial;
            update();
        }
    }
    QString initial() const { return initial_; }

  protected:
    // Draws the accent colour at alpha 51 of 255 (about 20%) as the disc, then the initial in full
    // accent, bold 26 scaled, centred in the same 64-pixel rect.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = brand::accent;
        fill.setAlpha(51);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        painter.setPen(brand::accent);
        painter.setFont(scaledFont(26, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, initial_);
    }

  private:
    QString initial_;
};

class AccountSection : public QWidget {
  public:
    // tenantField_ is initialised by buildTenantField, which also creates every other widget, so
    // all member pointers are set before consumer_ is constructed and can route provider reads
    // into update().
    AccountSection(ProviderContainer& container, QWidget* parent)
        : QWidget(parent),
          container_(container),
          tenantField_(buildTenantField(container)),
          consumer_(this, container, [this](WidgetRef& ref) { update(ref); }) {
        // Text roles and control sheets are reapplied to every descendant that carries them.
        // restyleIcons then covers the icon fonts and the clear button sheet, which neither helper
        // knows about; it also runs once below, because nothing has styled those icons at
        // construction.
        watchAppearance(this, [this] {
            styleSettingsText(this);
            restyleSettingsControls(this);
            restyleIcons();
        });
        restyleIcons();
    }

  private:
    // Builds all four cards as a side effect, filling the member pointers, and returns only the
    // line edit because its result initialises tenantField_.
    QLineEdit* buildTenantField(ProviderContainer& container) {
        auto* column = sectionColumn(this);

        profileCard_ = new SettingsCard(QStringLiteral("User Profile"), this);
        profileCard_->setObjectName(QStringLiteral("userProfileCard"));
        notSignedIn_ = settingsMessageBox(
            QStringLiteral("info_outline"),
            QStringLiteral("Sign in to access your account settings and connected services."),
            AMBER, profileCard_);
        notSignedIn_->setObjectName(QStringLiteral("notSignedInMessage"));
        profileCard_->addWidget(notSignedIn_);
        profile_ = new QWidget(profileCard_);
        auto* profileRow = new QHBoxLayout(profile_);
        profileRow->setContentsMargins(0, 8, 0, 8);
        profileRow->setSpacing(16);
        // The placeholder is handed to SafeNetworkImage rather than added to the row; only photo_
        // goes into the layout.
        avatar_ = new AvatarPlaceholder(nullptr);
        photo_ = new SafeNetworkImage({.url = std::nullopt,
                                       .size = QSizeF(AVATAR_SIZE, AVATAR_SIZE),
                                       .borderRadius = AVATAR_SIZE / 2.0,
                                       .timeout = AVATAR_TIMEOUT},
                                      avatar_, profile_);
        photo_->setObjectName(QStringLiteral("profileAvatar"));
        profileRow->addWidget(photo_);
        auto* who = new QVBoxLayout;
        who->setSpacing(4);
        name_ = cardText({}, profile_);
        name_->setObjectName(QStringLiteral("profileName"));
        setSettingsText(name_, SettingsText::rowTitle);
        email_ = cardText({}, profile_);
        email_->setObjectName(QStringLiteral("profileEmail"));
        setSettingsText(email_, SettingsText::subtitle);
        verified_ = new QWidget(profile_);
        verified_->setObjectName(QStringLiteral("emailVerified"));
        auto* verifiedRow = new QHBoxLayout(verified_);
        verifiedRow->setContentsMargins(0, 0, 0, 0);
        verifiedRow->setSpacing(4);
        // The text is an icon name, drawn as a glyph by the icon font restyleIcons sets.
        verifiedIcon_ = new QLabel(QStringLiteral("verified"), verified_);
        verifiedRow->addWidget(verifiedIcon_);
        auto* verifiedText = new QLabel(QStringLiteral("Email verified"), verified_);
        verifiedText->setTextFormat(Qt::PlainText);
        setSettingsText(verifiedText, SettingsText::subtitle);
        verifiedRow->addWidget(verifiedText);
        verifiedRow->addStretch(1);
        who->addStretch(1);
        who->addWidget(name_);
        who->addWidget(email_);
        who->addWidget(verified_);
        who->addStretch(1);
        profileRow->addLayout(who, 1);
        profileCard_->addWidget(profile_);
        column->addWidget(profileCard_);

        organisationCard_ = new SettingsCard(QStringLiteral("Organization"), this);
        organisationCard_->setObjectName(QStringLiteral("organizationCard"));
        // Only the tenant row is copyable (second argument true). It alone gets the container's
        // clock, which its copied message uses.
        tenantRow_ = new InfoRow(QStringLiteral("Tenant ID"), true, organisationCard_);
        tenantRow_->setClock(container.read(platform::state::clockProvider));
        serverRow_ = new InfoRow(QStringLiteral("Server"), false, organisationCard_);
        regionRow_ = new InfoRow(QStringLiteral("Region"), false, organisationCard_);
        organisationCard_->addRow(tenantRow_);
        organisationCard_->addRow(serverRow_);
        organisationCard_->addRow(regionRow_);
        // A failed discovery is said, never shown as a default tenant.
        organisationFailure_ = new FailureView(FailureView::Form::compact, [this] {
            // Retry increments the refresh trigger counter by one, for example 4 to 5.
            container_.read(quovexRefreshTriggerProvider.notifier()).update([](int n) {
                return n + 1;
            });
        });
        organisationFailure_->setObjectName(QStringLiteral("organizationFailure"));
        organisationCard_->addWidget(organisationFailure_);
        column->addWidget(organisationCard_);

        browseCard_ = new SettingsCard(QStringLiteral("Browse Public Projects"), this);
        browseCard_->setObjectName(QStringLiteral("browsePublicProjectsCard"));
        browseCard_->setSubtitle(
            QStringLiteral("Enter a Tenant ID to browse public projects without signing in"));
        auto* fieldRow = new QWidget(browseCard_);
        auto* fieldLayout = new QHBoxLayout(fieldRow);
        fieldLayout->setContentsMargins(0, 8, 0, 8);
        fieldLayout->setSpacing(6);
        auto* field = new QLineEdit(fieldRow);
        field->setObjectName(QStringLiteral("tenantIdField"));
        field->setProperty("quovexSettingsControl", QStringLiteral("field"));
        field->setPlaceholderText(QStringLiteral("Enter Tenant ID (e.g., my-studio)"));
        // The field starts with the stored tenant and is not overwritten while shown.
        field->setText(container.read(settingsProvider).anonymousTenantId().value_or(QString()));
        // textEdited fires only for user typing, not for setText or clear(). So the initial
        // setText above does not write the setting back, and the clear button below can store
        // nullopt without this handler also storing an empty string.
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
            container_.read(settingsProvider.notifier()).setAnonymousTenantId(text);
        });
        fieldLayout->addWidget(field, 1);
        clear_ = new QToolButton(fieldRow);
        clear_->setObjectName(QStringLiteral("tenantClearButton"));
        clear_->setText(QStringLiteral("close"));
        clear_->setToolTip(QStringLiteral("Clear"));
        clear_->setCursor(Qt::PointingHandCursor);
        // Clears the visible text and removes the stored tenant. update() hides this button
        // whenever the stored tenant is absent or empty.
        connect(clear_, &QToolButton::clicked, this, [this] {
            tenantField_->clear();
            container_.read(settingsProvider.notifier()).setAnonymousTenantId(std::nullopt);
        });
        fieldLayout->addWidget(clear_);
        browseCard_->addWidget(fieldRow);
        browseCard_->addWidget(settingsMessageBox(
            QStringLiteral("public"),
            QStringLiteral("Only projects with public access enabled will be visible."),
            brand::information, browseCard_));
        column->addWidget(browseCard_);

        sessionCard_ = new SettingsCard(QStringLiteral("Session"), this);
        sessionCard_->setObjectName(QStringLiteral("sessionCard"));
        auto* signOut = settingsButton(QStringLiteral("Sign Out"), brand::failure, sessionCard_);
        signOut->setObjectName(QStringLiteral("signOutButton"));
        connect(signOut, &QPushButton::clicked, this, [this] { runSignOut(); });
        sessionCard_->addRow(
            new SettingRow(QStringLiteral("Sign out of your account"), QString(), signOut));
        column->addWidget(sessionCard_);
        column->addStretch(1);
        return field;
    }

    // Recomputes every card's visibility and content from the four watched values. It never
    // touches the tenant field's text, so typing is not overwritten.
    void update(WidgetRef& ref) {
        const bool signedIn = ref.watch(isAuthenticatedProvider);
        const std::optional<User> user = ref.watch(currentUserProvider);
        const auto& session = ref.watch(quovexSessionProvider);
        const AppSettings& settings = ref.watch(settingsProvider);

        notSignedIn_->setVisible(!signedIn);
        // The profile block needs both the signed-in flag and a user. The texts are still filled
        // whenever a user exists, even while the block is hidden.
        profile_->setVisible(signedIn && user.has_value());
        if (user) {
            avatar_->setInitial(getAvatarInitial(user->displayName(), user->email()));
            photo_->setUrl(user->photoUrl());
            name_->setText(user->displayName().value_or(QStringLiteral("User")));
            email_->setText(user->email().value_or(QString()));
            verified_->setVisible(user->emailVerified());
        }

        // Only a session whose kind is data is used. Any other kind gives nullptr, which hides the
        // organization card just as a data session holding nullopt does.
        const std::optional<QuovexSession>* shown =
            session.kind() == std::decay_t<decltype(session)>::Kind::data ? session.valueOrNull()
                                                                          : nullptr;
        const bool hasSession = shown && shown->has_value();
        organisationCard_->setVisible(hasSession);
        if (hasSession) {
            const std::optional<DiscoveryRecord>& record = (*shown)->discoveryRecord();
            const std::optional<QString>& failure = (*shown)->discoveryFailure();
            // A failure counts only when there is no record and a message is present. With
            // neither, the rows stay visible and read Default, Unknown and Unknown.
            const bool failed = !record && failure;
            for (InfoRow* row : {tenantRow_, serverRow_, regionRow_}) {
                row->setVisible(!failed);
            }
            organisationFailure_->setVisible(failed);
            if (failed) {
                organisationFailure_->setFailure(QStringLiteral("Could not read your organization"),
                                                 *failure);
            }
            const QString unknown = QStringLiteral("Unknown");
            // Values are written even when failed, while the rows are hidden, so they are current
            // if the failure clears.
            tenantRow_->setValue(record ? record->tenantId() : QStringLiteral("Default"));
            serverRow_->setValue(record ? record->region().serverUrl() : unknown);
            regionRow_->setValue(record ? record->region().regionCode() : unknown);
        }

        browseCard_->setVisible(!signedIn);
        const std::optional<QString>& tenant = settings.anonymousTenantId();
        // Both nullopt and an empty string hide the clear button; for example, a tenant of ""
        // leaves it hidden.
        clear_->setVisible(tenant.has_value() && !tenant->isEmpty());
        sessionCard_->setVisible(signedIn);
    }

    // Sets the icon font and green palette on the verified glyph and a theme-coloured sheet on the
    // clear button, reading the current theme each time it runs.
    void restyleIcons() {
        const QuovexColors& c = QuovexTheme::of(this);
        verifiedIcon_->setFont(materialIconFont(16));
        QPalette green = verifiedIcon_->palette();
        green.setColor(QPalette::WindowText, brand::success);
        verifiedIcon_->setPalette(green);
        clear_->setFont(materialIconFont(18));
        // On focus the border grows from none to 2px while padding drops from 4px to 2px, so the
        // button keeps the same outer size (0+4 = 2+2).
        clear_->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent;"
                           " color: %1; padding: 4px; border-radius: 4px; }"
                           "QToolButton:hover { background: %2; }"
                           "QToolButton:focus { border: 2px solid %3; padding: 2px; }")
                .arg(c.textSecondary.name(QColor::HexArgb), c.surfaceAlt1.name(QColor::HexArgb),
                     settingsFocusColor(this).name(QColor::HexArgb)));
    }

    // The dialog closes after the attempt, whatever became of the section; a
    // failure is said over the window, as the account menu says it.
    void runSignOut() {
        // QPointers let the coroutine notice if the overlay or window is destroyed while sign-out
        // is awaited.
        QPointer<WindowOverlay> dialog(WindowOverlay::of(this));
        signOutThenClose(container_, dialog, QPointer<QWidget>(window()));
    }

    // Static so the coroutine frame holds no pointer to the section, which may be destroyed during
    // the await. Only the QPointers and the container reference are carried across it.
    static QCoro::Task<void> signOutThenClose(ProviderContainer& container,
                                              QPointer<WindowOverlay> dialog,
                                              QPointer<QWidget> window) {
        QCoro::Task<void> signingOut = container.read(authNotifierProvider.notifier()).signOut();
        co_await signingOut;
        // Dismissed whether sign-out succeeded or failed.
        if (dialog) {
            dialog->dismiss();
        }
        // The container belongs to the window's page and may be gone with it.
        if (!window) {
            co_return;
        }
        // The failure is looked up in the container after the await, logged with a [Settings]
        // prefix, and floated over the window.
        if (const std::optional<QString> failure = signOutFailureMessage(container)) {
            platform::debugLog(QStringLiteral("[Settings] ") + *failure);
            showFloatingMessage(window, *failure);
        }
    }

    ProviderContainer& container_;
    SettingsCard* profileCard_ = nullptr;
    QWidget* notSignedIn_ = nullptr;
    QWidget* profile_ = nullptr;
    AvatarPlaceholder* avatar_ = nullptr;
    SafeNetworkImage* photo_ = nullptr;
    ElidedLabel* name_ = nullptr;
    ElidedLabel* email_ = nullptr;
    QWidget* verified_ = nullptr;
    QLabel* verifiedIcon_ = nullptr;
    SettingsCard* organisationCard_ = nullptr;
    InfoRow* tenantRow_ = nullptr;
    InfoRow* serverRow_ = nullptr;
    InfoRow* regionRow_ = nullptr;
    FailureView* organisationFailure_ = nullptr;
    SettingsCard* browseCard_ = nullptr;
    QToolButton* clear_ = nullptr;
    SettingsCard* sessionCard_ = nullptr;
    // Declared after the nullptr-initialised pointers on purpose. Members initialise in
    // declaration order, so if this came earlier, the default nullptr initialisers would run after
    // buildTenantField and wipe the pointers it set.
    QLineEdit* tenantField_;
    // Declared last so it is constructed only after every widget that update() uses exists.
    platform::state::Consumer consumer_;
};

}  // namespace

// A present display name wins even when empty, and then gives "U" without trying the email. For
// example, display name nullopt and email "zed" gives "Z"; both nullopt gives "U".
QString getAvatarInitial(const std::optional<QString>& displayName,
                         const std::optional<QString>& email) {
    const QString taken = displayName ? *displayName : email.value_or(QStringLiteral("U"));
    if (taken.isEmpty()) {
        return QStringLiteral("U");
    }
    // A whole character, not half of a surrogate pair.
    const qsizetype length = taken.at(0).isHighSurrogate() && taken.size() > 1 ? 2 : 1;
    // Takes one or two UTF-16 units and upper-cases them. For example, "zoe" gives "Z", while an
    // emoji stored as a surrogate pair keeps both halves.
    return taken.left(length).toUpper();
}

// Exposes the section only as a QWidget; the class itself stays in the anonymous namespace.
QWidget* createAccountSection(ProviderContainer& container, QWidget* parent) {
    return new AccountSection(container, parent);
}

}  // namespace quovex::app
