/*
 * Builds the header's account control: a stacked layout that shows a spinner, a "Sign In" button
 * or the user's avatar, picked in build from the watched auth state. The Consumer hands build a
 * WidgetRef through which the auth state and the stored-sign-in problem are watched; build reports
 * the problem first, then chooses the page and keeps a copy of the signed-in user in user_.
 * Clicking the avatar builds a fresh menu from that copy, whose actions open the profile page or
 * start a sign-out coroutine that reports failure as a floating message. The avatar letter and
 * literal tooltip helpers are defined here too.
 */
#include "app/views/header/account_button.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "app/core/config/web_site_config.h"
#include "app/providers/auth_providers.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/floating_message.h"
#include "app/views/common/network_image.h"
#include "app/views/common/sign_out_failure.h"
#include "app/views/common/spinner.h"
#include "app/views/grid/clip_menu.h"
#include "app/views/header/email_login_dialog.h"
#include "platform/async/error_text.h"
#include "platform/desktop/desktop.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

// The photo is 32 px inside a 36 px button, so it is moved by (36 − 32) / 2 = 2 px on each axis to
// sit centred.
constexpr int AVATAR_SIZE = 32;
constexpr int BUTTON_SIZE = 36;
constexpr double ICON_PX = 24;
constexpr double INITIAL_PX = 14;
constexpr double MENU_NAME_PX = 14;
constexpr double MENU_EMAIL_PX = 12;
// How long the stored-sign-in problem stays on screen: 8 seconds.
constexpr std::chrono::milliseconds STORE_PROBLEM_DURATION{8000};
// Menu lines wider than this are cut at the right with an ellipsis by menuText.
constexpr int MENU_TEXT_MAX_PX = 260;
// Tooltip text wider than this, measured in the default font, is cut in the middle by
// plainToolTip.
constexpr int TOOLTIP_MAX_PX = 600;
constexpr std::chrono::milliseconds AVATAR_TIMEOUT{3000};

// The circle in the accent colour, the photo over the initial.
class Avatar : public QAbstractButton {
  public:
    // The initial label gets white text and a bold scaled font so it reads on the accent circle
    // whatever the theme; it is handed to the photo widget at construction.
    explicit Avatar(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("avatar"));
        setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        initial_->setObjectName(QStringLiteral("avatarInitial"));
        initial_->setAlignment(Qt::AlignCenter);
        initial_->setTextFormat(Qt::PlainText);
        initial_->setFont(scaledFont(INITIAL_PX, QFont::DemiBold));
        QPalette white = initial_->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        initial_->setPalette(white);
        photo_->move((BUTTON_SIZE - AVATAR_SIZE) / 2, (BUTTON_SIZE - AVATAR_SIZE) / 2);
        // Clicks pass through the photo to this button, so pressing anywhere on the circle emits
        // clicked and opens the menu.
        photo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The tooltip falls back to "Account" when there is no e-mail; plainToolTip escapes the
    // address so it shows literally.
    void setUser(const User& user) {
        initial_->setText(userInitial(user.displayName(), user.email()));
        photo_->setUrl(user.photoUrl());
        const QString email = user.email().value_or(QString());
        setToolTip(plainToolTip(email.isEmpty() ? QStringLiteral("Account") : email));
    }
    SafeNetworkImage* photo() const { return photo_; }

  protected:
    // Only the accent circle is painted here, at the photo's geometry so it has the photo's 32 px
    // size and 2 px offset; the photo widget is drawn over it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(photo_->geometry()));
        painter.fillPath(circle, brand::accent);
    }

  private:
    QLabel* initial_ = new QLabel;
    SafeNetworkImage* photo_ = new SafeNetworkImage({.url = std::nullopt,
                                                     .size = QSizeF(AVATAR_SIZE, AVATAR_SIZE),
                                                     .borderRadius = AVATAR_SIZE / 2.0,
                                                     .timeout = AVATAR_TIMEOUT},
                                                    initial_, this);
};

class SignInButton : public QAbstractButton {
  public:
    explicit SignInButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("signInButton"));
        setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // Without this attribute entering and leaving would not repaint, and the hover circle
        // drawn from underMouse() would lag.
        setAttribute(Qt::WA_Hover);
        setToolTip(QStringLiteral("Sign In"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& c = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath round;
            // Inset by 1 px so the antialiased edge of the circle is not clipped by the widget
            // bounds.
            round.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            painter.fillPath(round, c.surfaceAlt1);
        }
        drawMaterialIcon(painter, rect(), QStringLiteral("account_circle"), c.textSecondary,
                         ICON_PX);
    }
};

// Newlines become spaces so a name or address stays on one line, then the text is elided at the
// right to 260 px; plain text keeps markup in a name from being rendered.
QLabel* menuText(const QString& text, double px, QFont::Weight weight, const QColor& color,
                 QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    const QFont font = scaledFont(px, weight);
    label->setFont(font);
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    label->setText(QFontMetrics(font).elidedText(oneLine, Qt::ElideRight, MENU_TEXT_MAX_PX));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Member initialisers run in declaration order: stack_ is created before spinnerBox_, signIn_ and
// avatar_, which each add themselves to it, so the spinner page is added first and is the current
// one until build picks another.
class UserAccountButton : public QWidget {
  public:
    // Both buttons are connected once here; build only switches which of them the stack shows.
    UserAccountButton(ProviderContainer& container, QWidget* parent)
        : QWidget(parent),
          container_(container),
          consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
        setObjectName(QStringLiteral("userAccountButton"));
        connect(signIn_, &QAbstractButton::clicked, this, [this] { _showLoginDialog(); });
        connect(avatar_, &QAbstractButton::clicked, this, [this] { showMenu(); });
    }

  private:
    // Three cases: loading with no held value shows the spinner; an error or a held empty user
    // shows "Sign In"; a held user is copied and shown as the avatar.
    void build(WidgetRef& ref) {
        tellStoreProblem(ref);
        const auto state = ref.watch(authStateProvider);
        using Kind = std::decay_t<decltype(state)>::Kind;
        // A reload that still holds the last value skips the spinner and falls through to show
        // that value.
        if (state.kind() == Kind::loading && !state.valueOrNull()) {
            stack_->setCurrentWidget(spinnerBox_);
            return;
        }
        // An error counts as signed out even when a previous value is held.
        const std::optional<User>* user =
            state.kind() == Kind::error ? nullptr : state.valueOrNull();
        if (!user || !*user) {
            // Cleared so that an avatar click arriving later opens no menu for a user who is gone.
            user_.reset();
            stack_->setCurrentWidget(signIn_);
            return;
        }
        user_ = **user;
        avatar_->setUser(**user);
        stack_->setCurrentWidget(avatar_);
    }

    void _showLoginDialog() { showEmailLoginDialog(container_, this); }

    // The menu is made anew on every click from user_ and deletes itself when closed through
    // WA_DeleteOnClose, so nothing of it is kept between openings.
    void showMenu() {
        if (!user_) {
            return;
        }
        const QuovexColors& c = QuovexTheme::of(this);
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("accountMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        auto* header = new QWidget(menu);
        header->setObjectName(QStringLiteral("accountMenuHeader"));
        auto* texts = new QVBoxLayout(header);
        texts->setContentsMargins(12, 8, 12, 8);
        texts->setSpacing(2);
        const QString name = user_->displayName().value_or(QString());
        // An empty or absent display name shows as "User"; the e-mail line is added only when an
        // address exists.
        texts->addWidget(menuText(name.isEmpty() ? QStringLiteral("User") : name, MENU_NAME_PX,
                                  QFont::DemiBold, c.textPrimary, header));
        if (const QString email = user_->email().value_or(QString()); !email.isEmpty()) {
            texts->addWidget(menuText(email, MENU_EMAIL_PX, QFont::Normal, c.textSubtle, header));
        }
        auto* headerAction = new QWidgetAction(menu);
        headerAction->setDefaultWidget(header);
        // Disabled so the name header cannot be triggered and never reaches the dispatch handler
        // below.
        headerAction->setEnabled(false);
        menu->addAction(headerAction);
        menu->addSeparator();
        QAction* profile = menu->addAction(clipMenuIcon(QStringLiteral("open_in_new"), this),
                                           QStringLiteral("Open Profile"));
        // Actions are told apart by these data strings in the single triggered handler.
        profile->setData(QStringLiteral("profile"));
        menu->addSeparator();
        QAction* logout = menu->addAction(clipMenuIcon(QStringLiteral("logout"), this),
                                          QStringLiteral("Sign Out"));
        logout->setData(QStringLiteral("logout"));
        // The lambda copies a pointer to the container and a guarded pointer to this widget,
        // because the sign-out coroutine it starts runs past the click; self becomes null if the
        // button is destroyed meanwhile.
        ProviderContainer* container = &container_;
        const QPointer<QWidget> self(this);
        connect(menu, &QMenu::triggered, this, [container, self](QAction* action) {
            const QString value = action->data().toString();
            if (value == QLatin1String("profile")) {
                platform::openUrl(webSitePage(QStringLiteral("/app/profile")));
            } else if (value == QLatin1String("logout")) {
                signOut(container, self);
            }
        });
        // Right-aligned under the avatar, which sits at the window's right end.
        menu->popup(mapToGlobal(QPoint(width() - menu->sizeHint().width(), height())));
    }

    // Sign-out reports its failure only through the state; it is shown here.
    static QCoro::Task<void> signOut(ProviderContainer* container, QPointer<QWidget> self) {
        // The notifier's signOut is awaited to completion before its failure, if any, is read back
        // from the container.
        co_await container->read(authNotifierProvider.notifier()).signOut();
        if (const std::optional<QString> failure = signOutFailureMessage(*container)) {
            showFloatingMessage(self, *failure);
        }
    }

    ProviderContainer& container_;
    std::optional<User> user_;
    QStackedLayout* stack_ = [this] {
        auto* stack = new QStackedLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        return stack;
    }();
    // An 18 px spinner centred in the 36 px box: (36 − 18) / 2 = 9 px from each edge.
    QWidget* spinnerBox_ = [this] {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("accountLoading"));
        box->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
        auto* spinner = new Spinner(18, box);
        spinner->move((BUTTON_SIZE - 18) / 2, (BUTTON_SIZE - 18) / 2);
        stack_->addWidget(box);
        return box;
    }();
    SignInButton* signIn_ = [this] {
        auto* button = new SignInButton(this);
        stack_->addWidget(button);
        return button;
    }();
    Avatar* avatar_ = [this] {
        auto* avatar = new Avatar(this);
        stack_->addWidget(avatar);
        return avatar;
    }();
    // A sign-in that will not outlast this run is said once, over the window.
    void tellStoreProblem(WidgetRef& ref) {
        const auto problem = ref.watch(storedSignInProblemProvider);
        const std::optional<QString>* text = problem.valueOrNull();
        // With no problem the remembered text is cleared, so the same text appearing again later
        // is shown again.
        if (!text || !*text) {
            toldProblem_.reset();
            return;
        }
        // A rebuild carrying the same text shows nothing new; only a different text replaces the
        // remembered one and is shown.
        if (toldProblem_ != **text) {
            toldProblem_ = **text;
            showFloatingMessage(window(), **text, STORE_PROBLEM_DURATION, brand::failure);
        }
    }

    std::optional<QString> toldProblem_;
    // Declared last so that every widget above and toldProblem_ already exist when the consumer is
    // set up.
    platform::state::Consumer consumer_;
};

}  // namespace

QWidget* createUserAccountButton(ProviderContainer& container, QWidget* parent) {
    return new UserAccountButton(container, parent);
}

// For example, an empty display name and the address "quiet@…" give "Q"; with both empty the
// result is "U".
QString userInitial(const std::optional<QString>& displayName,
                    const std::optional<QString>& email) {
    QString chosen = displayName.value_or(QString());
    if (chosen.isEmpty()) {
        chosen = email.value_or(QString());
    }
    if (chosen.isEmpty()) {
        return QStringLiteral("U");
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, chosen);
    // The end of the first grapheme: a flag made of two regional-indicator characters spans four
    // UTF-16 units, so left(4) keeps it whole; with no boundary found one unit is taken.
    const qsizetype end = graphemes.toNextBoundary();
    return chosen.left(end > 0 ? end : 1).toUpper();
}

QString plainToolTip(const QString& text) {
    // Elided in the middle so both the start and the end of a long address stay visible.
    const QString shown = QFontMetrics(QFont()).elidedText(text, Qt::ElideMiddle, TOOLTIP_MAX_PX);
    // The paragraph tag makes the tooltip rich text, so the text is HTML-escaped to show
    // literally, and pre-wrap keeps its spaces and line breaks.
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(shown.toHtmlEscaped());
}

}  // namespace quovex::app
