/*
 * Builds the e-mail sign-in form shown through showDialogNow: e-mail and password fields, a
 * show/hide toggle, links to the website's reset and sign-up pages, an error line and a submit
 * button that turns into a spinner. _isLoading, _obscurePassword and _errorMessage hold the form's
 * state; each change is followed by refresh(), which pushes them into the widgets and refits the
 * box. Submitting checks that both fields are filled, then runs the auth notifier's e-mail sign-in
 * in a coroutine that finishes the dialog on success or shows the error text on failure. restyle()
 * applies the theme colours and style sheets, and runs again whenever the appearance changes.
 */
#include "app/views/header/email_login_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "app/core/config/web_site_config.h"
#include "app/providers/auth_providers.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/quovex_logo.h"
#include "app/views/common/spinner.h"
#include "app/views/grid/clip_menu.h"
#include "platform/async/error_text.h"
#include "platform/desktop/desktop.h"

namespace quovex::app {

using platform::state::ProviderContainer;

namespace {

constexpr int CONTENT_WIDTH = 320;
constexpr int LOGO_SIZE = 40;
constexpr int FIELD_HEIGHT = 40;
constexpr int SUBMIT_HEIGHT = 44;
constexpr double FIELD_PX = 14;
constexpr double CAPTION_PX = 12;
constexpr double LINK_PX = 13;

// A style-sheet colour with integer channels: QColor(255, 0, 0, 128) gives "rgba(255,0,0,128)".
QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The dialog's state lives as long as it is open.
class EmailLoginDialog : public DialogFrame {
  public:
    // refresh() at the end needs every widget member set, so it runs after the whole form is built
    // and after restyle().
    EmailLoginDialog(ProviderContainer& container)
        : DialogFrame(QStringLiteral("Sign in to Quovex")), container_(container) {
        setObjectName(QStringLiteral("emailLoginDialog"));
        setTitleIcon(new QuovexLogo(LOGO_SIZE));
        auto* content = new QWidget(this);
        content->setFixedWidth(CONTENT_WIDTH);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);

        layout->addWidget(caption(QStringLiteral("Email"), content));
        // The field's leading icon is recorded in leading_ with its icon name, so restyle can
        // redraw it in the theme's colours.
        _emailController = field(QStringLiteral("emailField"), QStringLiteral("mail"), content);
        _emailController->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        layout->addWidget(_emailController);
        layout->addSpacing(8);

        layout->addWidget(caption(QStringLiteral("Password"), content));
        _passwordController =
            field(QStringLiteral("passwordField"), QStringLiteral("lock"), content);
        _passwordController->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                                 Qt::ImhNoPredictiveText);
        // Added with an empty icon; refresh() sets the icon and tooltip from _obscurePassword.
        visibility_ = _passwordController->addAction(QIcon(), QLineEdit::TrailingPosition);
        visibility_->setObjectName(QStringLiteral("passwordVisibility"));
        connect(visibility_, &QAction::triggered, this, [this] {
            _obscurePassword = !_obscurePassword;
            refresh();
        });
        // Enter in the password field submits, but not while a sign-in is already running, so no
        // second request starts.
        connect(_passwordController, &QLineEdit::returnPressed, this, [this] {
            if (!_isLoading) {
                _signIn();
            }
        });
        layout->addWidget(_passwordController);

        auto* forgot = link(QStringLiteral("Forgot Password?"), content);
        forgot->setObjectName(QStringLiteral("forgotPassword"));
        connect(forgot, &QPushButton::clicked, this,
                [] { platform::openUrl(webSitePage(QStringLiteral("/login/forgot-password"))); });
        layout->addWidget(forgot, 0, Qt::AlignRight);

        error_ = new QLabel(content);
        error_->setObjectName(QStringLiteral("loginError"));
        error_->setTextFormat(Qt::PlainText);
        error_->setWordWrap(true);
        // The error line is one pixel larger than the 12 px captions.
        error_->setFont(scaledFont(CAPTION_PX + 1));
        QPalette red = error_->palette();
        red.setColor(QPalette::WindowText, brand::failure);
        error_->setPalette(red);
        layout->addWidget(error_);
        layout->addSpacing(4);

        submit_ = new QPushButton(content);
        submit_->setObjectName(QStringLiteral("signInSubmit"));
        // Not a default button, so Enter in the e-mail field does not submit; only the password
        // field's returnPressed does.
        submit_->setAutoDefault(false);
        submit_->setDefault(false);
        submit_->setFixedHeight(SUBMIT_HEIGHT);
        submit_->setCursor(Qt::PointingHandCursor);
        // A white spinner drawn inside the button, centred by placeSpinner and shown only while
        // loading.
        submitSpinner_ = new Spinner(20, submit_, Qt::white);
        connect(submit_, &QPushButton::clicked, this, [this] {
            if (!_isLoading) {
                _signIn();
            }
        });
        layout->addWidget(submit_);
        layout->addSpacing(4);

        auto* signUpRow = new QHBoxLayout;
        signUpRow->setSpacing(0);
        signUpRow->addStretch(1);
        signUpRow->addWidget(caption(QStringLiteral("Don't have an account? "), content));
        auto* signUp = link(QStringLiteral("Sign Up"), content);
        signUp->setObjectName(QStringLiteral("signUp"));
        connect(signUp, &QPushButton::clicked, this,
                [] { platform::openUrl(webSitePage(QStringLiteral("/login"))); });
        signUpRow->addWidget(signUp);
        signUpRow->addStretch(1);
        layout->addLayout(signUpRow);

        setBody(content);
        // Focusing the dialog puts the cursor in the e-mail field.
        setFocusProxy(_emailController);
        watchAppearance(this, [this] { restyle(); });
        restyle();
        refresh();
    }

    ~EmailLoginDialog() override {
        // No copy of the password outlives the dialog (setText drops the undo history).
        _passwordController->setText(QString());
    }

  protected:
    // The button's width follows the layout, so the spinner is re-centred on every resize.
    void resizeEvent(QResizeEvent* event) override {
        DialogFrame::resizeEvent(event);
        placeSpinner();
    }

  private:
    static QLabel* caption(const QString& text, QWidget* parent) {
        auto* label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setFont(scaledFont(CAPTION_PX, QFont::Medium));
        return label;
    }
    // The quovexLink property marks these buttons for the link style in restyle().
    static QPushButton* link(const QString& text, QWidget* parent) {
        auto* button = new QPushButton(literalMnemonicText(text), parent);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(scaledFont(LINK_PX, QFont::Medium));
        button->setProperty("quovexLink", true);
        return button;
    }
    QLineEdit* field(const QString& name, const QString& icon, QWidget* parent) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(name);
        edit->setFixedHeight(FIELD_HEIGHT);
        edit->setFont(scaledFont(FIELD_PX));
        leading_.append({edit->addAction(QIcon(), QLineEdit::LeadingPosition), icon});
        return edit;
    }

    // For a 320 px wide button and a spinner w px wide, the x offset is (320 − w) / 2.
    void placeSpinner() {
        submitSpinner_->move((submit_->width() - submitSpinner_->width()) / 2,
                             (submit_->height() - submitSpinner_->height()) / 2);
    }

    // While loading the submit button is disabled and shows the spinner instead of text; the error
    // line is hidden when there is no message.
    void refresh() {
        _passwordController->setEchoMode(_obscurePassword ? QLineEdit::Password
                                                          : QLineEdit::Normal);
        visibility_->setIcon(clipMenuIcon(
            _obscurePassword ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
            this));
        visibility_->setToolTip(_obscurePassword ? QStringLiteral("Show password")
                                                 : QStringLiteral("Hide password"));
        error_->setVisible(_errorMessage.has_value());
        error_->setText(_errorMessage.value_or(QString()));
        submit_->setEnabled(!_isLoading);
        submit_->setText(_isLoading ? QString() : QStringLiteral("Sign In"));
        submitSpinner_->setVisible(_isLoading);
        placeSpinner();
        fitToContent();
    }

    // The error line comes and goes: the box grows and shrinks around it,
    // centred in its overlay.
    void fitToContent() {
        QWidget* overlay = parentWidget();
        // Skipped while hidden, as during construction, and without an overlay parent.
        if (!overlay || !isVisible()) {
            return;
        }
        // Activated first so sizeHint already counts an error line just shown or hidden.
        layout()->activate();
        // For an 800 × 600 overlay and a 368 × 420 hint the box lands at (216, 90); boundedTo
        // keeps it no larger than the overlay.
        const QSize size = sizeHint().boundedTo(overlay->size());
        setGeometry(QRect(
            QPoint((overlay->width() - size.width()) / 2, (overlay->height() - size.height()) / 2),
            size));
    }

    void restyle() {
        const QuovexColors& c = QuovexTheme::of(this);
        for (const auto& [action, icon] : leading_) {
            action->setIcon(clipMenuIcon(icon, this));
        }
        const QString fields =
            QStringLiteral(
                "QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                " border-radius: 8px; padding: 0 6px; lineedit-password-character: "
                "8226; }"
                "QLineEdit:focus { border: 1px solid %4; }")
                .arg(rgba(c.surface), rgba(c.textPrimary), rgba(c.inputBorder),
                     rgba(brand::accent));
        _emailController->setStyleSheet(fields);
        _passwordController->setStyleSheet(fields);
        // Every label takes the secondary text colour except the error line, which keeps the
        // failure red, and the frame's title label.
        for (QLabel* label : findChildren<QLabel*>()) {
            if (label != error_ && label->objectName() != QLatin1String("dialogTitle")) {
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, c.textSecondary);
                label->setPalette(palette);
            }
        }
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button->property("quovexLink").toBool()) {
                button->setStyleSheet(
                    QStringLiteral("QPushButton { color: %1; background: transparent;"
                                   " border: none; padding: 2px 4px; }"
                                   "QPushButton:hover { text-decoration: underline; }")
                        .arg(rgba(brand::accent)));
            }
        }
        // While loading the button is disabled and so drawn in the darker accent.
        submit_->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                           " border-radius: 8px; font-weight: 600; }"
                           "QPushButton:hover { background: %2; }"
                           "QPushButton:disabled { background: %3; }")
                .arg(rgba(brand::accent), rgba(brand::accent.lighter(112)),
                     rgba(brand::accent.darker(130))));
    }

    void _signIn() {
        const QString email = _emailController->text();
        const QString password = _passwordController->text();
        // The check sees the raw text; the address is trimmed only when sent, while the password
        // is sent exactly as typed.
        if (email.isEmpty() || password.isEmpty()) {
            _errorMessage = QStringLiteral("Please enter email and password");
            refresh();
            return;
        }
        _isLoading = true;
        _errorMessage.reset();
        refresh();
        // The coroutine is started without being awaited; the guarded pointer lets it see whether
        // the dialog was closed during sign-in.
        run(QPointer<EmailLoginDialog>(this), &container_, email.trimmed(), password);
    }

    static QCoro::Task<void> run(QPointer<EmailLoginDialog> self, ProviderContainer* container,
                                 QString email, QString password) {
        std::optional<QString> failure;
        try {
            co_await container->read(authNotifierProvider.notifier())
                .signInWithEmail(std::move(email), std::move(password));
        } catch (...) {
            // Any thrown error becomes display text through platform::errorText.
            failure = platform::errorText(std::current_exception());
        }
        // If the dialog closed while waiting, nothing of it is touched.
        if (!self) {
            co_return;
        }
        if (!failure) {
            self->finish(true);
            co_return;
        }
        // Every occurrence of "Exception: " is removed in place: "Exception: Wrong password" shows
        // as "Wrong password"; loading ends so the form can be submitted again.
        self->_errorMessage = failure->remove(QStringLiteral("Exception: "));
        self->_isLoading = false;
        self->refresh();
    }

    ProviderContainer& container_;
    QLineEdit* _emailController = nullptr;
    QLineEdit* _passwordController = nullptr;
    bool _isLoading = false;
    // Starts true, so the password is hidden until the toggle is pressed.
    bool _obscurePassword = true;
    std::optional<QString> _errorMessage;
    QAction* visibility_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* submit_ = nullptr;
    Spinner* submitSpinner_ = nullptr;
    // Each leading field action paired with its icon name, redrawn by restyle().
    QList<std::pair<QAction*, QString>> leading_;
};

}  // namespace

// A new dialog with fresh state is created for each call.
void showEmailLoginDialog(ProviderContainer& container, QWidget* anchor) {
    showDialogNow(anchor, new EmailLoginDialog(container), {});
}

}  // namespace quovex::app
