/*
 * Builds the Share Asset dialog for one media item: a preview, a message field preloaded with the
 * default share message, outcome boxes, a direct "Post to X" button, two coming-soon tiles and a
 * native "Show in Folder" action. The share actions only set the outcome fields (_isPosting,
 * _errorMessage, _successPlatform, _postUrl, _mediaSkipped) and schedule a consumer update.
 * refreshFrom then derives each widget's visibility and text from those fields and the stored X
 * account. After each refresh, a queued refit resizes the surrounding DialogFrame to its new size
 * hint; showShareDialog creates that frame as the dialog's parent. Posting to X runs as a
 * coroutine through SocialSharingService, and the native action reveals a local file in the file
 * manager.
 */
#include "app/views/settings/share_dialog.h"
#include "app/views/common/divider_line.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <memory>
#include <optional>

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
#include "app/views/common/network_image.h"
#include "app/views/common/spinner.h"
#include "app/views/grid/video_thumbnail.h"
#include "platform/desktop/desktop.h"
#include "platform/state/consumer.h"

namespace quovex::app {

namespace {

using platform::state::WidgetRef;

constexpr int DIALOG_WIDTH = 440;
constexpr int FRAME_PADDING = 24;
// 440 − 2 × 24 = 392 px, the width left for the body inside the frame's padding.
constexpr int BODY_WIDTH = DIALOG_WIDTH - 2 * FRAME_PADDING;
constexpr int THUMB_SIZE = 60;
constexpr int BOX_RADIUS = 8;
constexpr QColor EXPIRY_AMBER = argb(0xFFFDAB46);
constexpr QColor LINKEDIN_BLUE = argb(0xFF0A66C2);
constexpr QColor REDDIT_ORANGE = argb(0xFFFF4500);

// The colour is taken by value, so the caller's colour is left unchanged.
QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

enum class SocialPlatform { native, twitter, linkedin, reddit };

QString _getSuccessMessage(SocialPlatform platform) {
    switch (platform) {
        case SocialPlatform::native:
            // The file manager stands in for the share sheet here.
            return QStringLiteral("Shown in the file manager");
        case SocialPlatform::twitter:
            return QStringLiteral("Posted to X!");
        case SocialPlatform::linkedin:
            return QStringLiteral("Posted to LinkedIn!");
        case SocialPlatform::reddit:
            return QStringLiteral("Posted to Reddit!");
    }
    // Reached only for a value outside the four enumerators.
    return QStringLiteral("Shared successfully!");
}

enum class Logo { x, linkedIn, reddit };

// Our own drawings of the three networks' marks.
void paintLogo(QPainter& painter, const QRectF& box, Logo logo, const QuovexColors& colors) {
    // save and restore keep the pen, brush and font set here from leaking into the caller's
    // painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Every measure is a fraction of the box width, so the box must be square. The callers pass
    // squares of 24, 28 or 32 px.
    const qreal side = box.width();
    switch (logo) {
        case Logo::x: {
            painter.setBrush(colors.textPrimary);
            painter.drawRoundedRect(box, side * 0.22, side * 0.22);
            const QRectF inner = box.adjusted(side * 0.26, side * 0.26, -side * 0.26, -side * 0.26);
            // The two diagonals are drawn in the card background colour at different widths: 9 %
            // and 5 % of the side.
            painter.setPen(QPen(colors.cardBackground, side * 0.09, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(inner.topLeft(), inner.bottomRight());
            painter.setPen(QPen(colors.cardBackground, side * 0.05, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(inner.topRight(), inner.bottomLeft());
            break;
        }
        case Logo::linkedIn: {
            painter.setBrush(LINKEDIN_BLUE);
            painter.drawRoundedRect(box, side * 0.18, side * 0.18);
            QFont font = painter.font();
            font.setPixelSize(qRound(side * 0.56));
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(box.adjusted(0, side * 0.04, 0, 0), Qt::AlignCenter,
                             QStringLiteral("in"));
            break;
        }
        case Logo::reddit: {
            painter.setBrush(REDDIT_ORANGE);
            painter.drawEllipse(box);
            // A white oval slightly below centre forms the face, with a small white dot up and to
            // the right, and two orange eyes are drawn into the face.
            const QPointF centre = box.center() + QPointF(0, side * 0.06);
            painter.setBrush(Qt::white);
            painter.drawEllipse(centre, side * 0.3, side * 0.2);
            painter.drawEllipse(QPointF(box.center().x() + side * 0.16, box.top() + side * 0.2),
                                side * 0.07, side * 0.07);
            painter.setBrush(REDDIT_ORANGE);
            painter.drawEllipse(centre + QPointF(-side * 0.12, -side * 0.02), side * 0.05,
                                side * 0.05);
            painter.drawEllipse(centre + QPointF(side * 0.12, -side * 0.02), side * 0.05,
                                side * 0.05);
            break;
        }
    }
    painter.restore();
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text format stops names and messages from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The item's first local file: its location, then its thumbnail.
std::optional<QString> _localMediaPath(const MediaItem& item) {
    for (const std::optional<QString>& candidate : {item.location(), item.thumbnailPath()}) {
        if (!candidate || candidate->isEmpty() || candidate->startsWith(u"http://") ||
            candidate->startsWith(u"https://")) {
            continue;
        }
        // isFile is false both for missing paths and for directories.
        if (QFileInfo(*candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool _hasImageThumbnail(const MediaItem& item) {
    const std::optional<QString>& path = item.thumbnailPath();
    if (!path) {
        return false;
    }
    // Any thumbnail starting with http counts as an image, whatever its extension.
    if (path->startsWith(u"http")) {
        return true;
    }
    // The path is lower-cased first, so "Shot.JPG" matches ".jpg". "clip.mp4" matches nothing and
    // gives false.
    const QString lower = path->toLower();
    for (const char* extension : {".png", ".jpg", ".jpeg", ".webp", ".gif"}) {
        if (lower.endsWith(QLatin1String(extension))) {
            return true;
        }
    }
    return false;
}

std::optional<QString> _videoPath(const MediaItem& item) {
    // Unlike _localMediaPath, exists accepts directories as well as files.
    if (item.location() && QFileInfo::exists(*item.location())) {
        return item.location();
    }
    if (item.thumbnailPath() && QFileInfo::exists(*item.thumbnailPath())) {
        return item.thumbnailPath();
    }
    return std::nullopt;
}

// The asset at the top: thumbnail, name, kind and revision, where its picture lives.
class ItemPreview : public QWidget {
  public:
    ItemPreview(const MediaItem& item, QWidget* parent)
        : QWidget(parent), item_(item), spinner_(new Spinner(14, this, brand::accent)) {
        setFixedHeight(THUMB_SIZE);
        // (60 − 14) / 2 = 23, which centres the 14-px spinner on the thumbnail square.
        spinner_->move((THUMB_SIZE - 14) / 2, (THUMB_SIZE - 14) / 2);
        spinner_->hide();
        const DecodeSize cover = DecodeSize::cover({THUMB_SIZE, THUMB_SIZE});
        // A set location is used even if nothing exists there. _videoPath is consulted only when
        // the location is absent.
        const std::optional<QString> videoPath =
            item.location() ? item.location() : _videoPath(item);
        // A video without an image thumbnail is decoded from its file. Otherwise an image
        // thumbnail is loaded, either a local file with an image extension or an http one. Failing
        // both, the placeholder is painted.
        if (item.isVideo() && !_hasImageThumbnail(item) && videoPath) {
            // The chosen source is recorded as a dynamic property, prefixed with its kind.
            setProperty("thumbnailSource", QStringLiteral("video:") + *videoPath);
            video_ = new VideoThumbnailRequest(cover, this);
            connect(video_, &VideoThumbnailRequest::changed, this, [this] { refresh(); });
            video_->setVideoPath(*videoPath);
        } else if ((item.hasLocalThumbnail() && _hasImageThumbnail(item)) ||
                   item.hasHttpThumbnail()) {
            setProperty("thumbnailSource", QStringLiteral("image:") + *item.thumbnailPath());
            image_ = ImageLoader::instance().load(*item.thumbnailPath(), cover);
            connect(image_.get(), &ImageRequest::changed, this, [this] { refresh(); });
        } else {
            setProperty("thumbnailSource", QStringLiteral("placeholder"));
        }
        refresh();
        // Only a repaint is needed on appearance changes, because paintEvent reads the theme and
        // the scaled fonts each time.
        watchAppearance(this, [this] { update(); });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF thumb(0, 0, THUMB_SIZE, THUMB_SIZE);
        QPainterPath rounded;
        rounded.addRoundedRect(thumb, 8, 8);
        // The thumb colour fills the square first, so it shows behind a loading or missing
        // picture.
        painter.fillPath(rounded, item_.thumbColor());
        const QImage* picture = nullptr;
        // A video's frame wins when there is one. An image request counts only once it is ready.
        if (video_ && video_->display() == VideoThumbnailRequest::Display::picture) {
            picture = &video_->picture();
        } else if (image_ && image_->status() == ImageRequest::Status::ready) {
            picture = &image_->image();
        }
        if (picture && !picture->isNull()) {
            painter.save();
            painter.setClipPath(rounded);
            painter.drawImage(thumb, *picture);
            painter.restore();
        } else if (!spinner_->isVisible()) {
            drawMaterialIcon(painter, thumb,
                             item_.isVideo() ? QStringLiteral("videocam") : QStringLiteral("image"),
                             withAlpha(Qt::white, 200), 26);
        }

        // The text column starts 14 px right of the 60-px thumbnail. The name and kind lines are
        // elided to its width.
        const qreal left = THUMB_SIZE + 14;
        const qreal width = this->width() - left;
        QFont nameFont = scaledFont(15, QFont::DemiBold);
        painter.setFont(nameFont);
        painter.setPen(colors.textPrimary);
        const QFontMetrics nameMetrics(nameFont);
        painter.drawText(QRectF(left, 2, width, nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(item_.name(), Qt::ElideRight, int(width)));
        QFont small = scaledFont(12);
        const QFontMetrics smallMetrics(small);
        painter.setFont(small);
        painter.setPen(colors.textSubtle);
        const qreal second = 2 + nameMetrics.height() + 2;
        painter.drawText(
            QRectF(left, second, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(item_.kind() + QStringLiteral(" \u2022 ") + item_.revision(),
                                    Qt::ElideRight, int(width)));
        // The third line says where the picture comes from and is left out when the item has no
        // thumbnail path. An http prefix means a web image.
        if (item_.thumbnailPath()) {
            const bool web = item_.thumbnailPath()->startsWith(u"http");
            const qreal third = second + smallMetrics.height() + 2;
            drawMaterialIcon(painter, QRectF(left, third, 14, smallMetrics.height()),
                             web ? QStringLiteral("cloud") : QStringLiteral("folder"),
                             colors.textMuted, 13);
            painter.setPen(colors.textMuted);
            painter.drawText(QRectF(left + 18, third, width - 18, smallMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             web ? QStringLiteral("Web image") : QStringLiteral("Local file"));
        }
    }

  private:
    void refresh() {
        // Only video thumbnails show the spinner. Image loads just repaint when they change.
        spinner_->setVisible(video_ && video_->isLoading());
        update();
    }

    MediaItem item_;
    Spinner* spinner_;
    VideoThumbnailRequest* video_ = nullptr;
    std::shared_ptr<ImageRequest> image_;
};

// A coloured box with an icon and plain text: the error, success and hint boxes.
class StatusBox : public QWidget {
  public:
    StatusBox(QColor tone, QString icon, QWidget* parent)
        : QWidget(parent), tone_(tone), icon_(std::move(icon)), text_(plainLabel({}, this)) {
        text_->setWordWrap(true);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout_ = new QVBoxLayout(this);
        // The 40-px left margin keeps the text clear of the 20-px icon painted at x = 10.
        layout_->setContentsMargins(40, 10, 12, 10);
        layout_->setSpacing(4);
        layout_->addWidget(text_);
        restyle();
        watchAppearance(this, [this] { restyle(); });
    }

    void setText(const QString& text) { text_->setText(text); }
    QString text() const { return text_->text(); }
    // Exposed so callers can add widgets below the text, as the success box does with its note and
    // link.
    QVBoxLayout* layout() const { return layout_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BOX_RADIUS, BOX_RADIUS);
        // The tone fills at alpha 38 and borders at alpha 140, so one colour gives both a light
        // background and a stronger edge.
        painter.fillPath(box, withAlpha(tone_, 38));
        painter.setPen(withAlpha(tone_, 140));
        painter.drawPath(box);
        drawMaterialIcon(painter, QRectF(10, 10, 20, 20), icon_, tone_, 20);
    }

  private:
    void restyle() {
        text_->setFont(scaledFont(13));
        text_->setStyleSheet(
            QStringLiteral("color: %1;").arg(cssColor(QuovexTheme::of(this).textPrimary)));
    }

    QColor tone_;
    QString icon_;
    QLabel* text_;
    QVBoxLayout* layout_;
};

// "Post to X" with the account's state.
class DirectPostButton : public QAbstractButton {
  public:
    DirectPostButton(QString platformName, Logo logo, QWidget* parent)
        : QAbstractButton(parent), platformName_(std::move(platformName)), logo_(logo) {
        setFixedHeight(56);
        setCursor(Qt::PointingHandCursor);
        setText(QStringLiteral("Post to ") + platformName_);
    }

    // account is the parsed account, or none when it does not parse, and posting says whether a
    // post is running. expired_ decides the enabled state, the tooltip and the subtitle.
    void show(const std::optional<SocialAccount>& account, bool posting) {
        account_ = account;
        expired_ = SocialSharingService::isTokenExpired(account);
        // The button is disabled while a post runs or when the token has expired.
        setEnabled(!posting && !expired_);
        setToolTip(!account   ? QStringLiteral("Not connected - connect in Settings")
                   : expired_ ? QStringLiteral("Token expired - reconnect in Settings")
                              : QStringLiteral("Post to ") + platformName_);
        subtitle_ = !account   ? QString()
                    : expired_ ? QStringLiteral("Token expired")
                               : QStringLiteral("@") + account->displayName();
        update();
    }

    const QString& subtitle() const { return subtitle_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        const QColor tone = colors.textPrimary;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath box;
        box.addRoundedRect(frame, 10, 10);
        // An expired button gets no fill, only the plain border colour.
        if (!expired_) {
            painter.fillPath(box, withAlpha(tone, underMouse() && isEnabled() ? 28 : 14));
            painter.setPen(withAlpha(tone, isEnabled() ? 90 : 50));
        } else {
            painter.setPen(colors.border);
        }
        painter.drawPath(box);
        // Focus adds a 1.5-px accent outline over the normal border.
        if (hasFocus()) {
            painter.setPen(QPen(brand::accent, 1.5));
            painter.drawPath(box);
        }

        const QRectF logoBox(14, (height() - 32) / 2.0, 32, 32);
        const bool usable = account_ && !expired_;
        // Disabled while a post runs: drawn so, not only deaf to clicks.
        const bool live = usable && isEnabled();
        painter.setOpacity(live ? 1.0 : 0.5);
        paintLogo(painter, logoBox, logo_, colors);
        painter.setOpacity(1.0);
        // An unusable button gets a badge at the logo's lower right. The badge is a red close mark
        // when an account exists but has expired, and a link-off mark when there is no account.
        if (!usable) {
            const QRectF badge(logoBox.right() - 10, logoBox.bottom() - 10, 14, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.cardBackground);
            painter.drawEllipse(badge);
            drawMaterialIcon(painter, badge,
                             account_ ? QStringLiteral("close") : QStringLiteral("link_off"),
                             account_ ? brand::failure : colors.textMuted, 12);
        }

        const qreal left = logoBox.right() + 14;
        const QFont titleFont = scaledFont(14, QFont::DemiBold);
        const QFont subtitleFont = scaledFont(12);
        const qreal titleHeight = QFontMetrics(titleFont).height();
        const qreal subtitleHeight = subtitle_.isEmpty() ? 0 : QFontMetrics(subtitleFont).height();
        // The title and the optional subtitle are centred as one block. Example: with a 20-px
        // title and a 16-px subtitle in the 56-px button, top = (56 − 20 − 16) / 2 = 10.
        qreal top = (height() - titleHeight - subtitleHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(live ? colors.textPrimary : colors.textDisabled);
        // The text stops 40 px short of the right edge, leaving room for the warning icon.
        painter.drawText(QRectF(left, top, width() - left - 40, titleHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        if (!subtitle_.isEmpty()) {
            painter.setFont(subtitleFont);
            painter.setPen(expired_ ? brand::failure : colors.textSubtle);
            const QFontMetrics metrics(subtitleFont);
            painter.drawText(
                QRectF(left, top + titleHeight, width() - left - 40, subtitleHeight),
                Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(subtitle_, Qt::ElideRight, int(width() - left - 40)));
        }
        // The amber warning fills that right-hand slot only for an existing account whose token
        // has expired.
        if (expired_ && account_) {
            drawMaterialIcon(painter, QRectF(width() - 36, 0, 22, height()),
                             QStringLiteral("warning"), EXPIRY_AMBER, 20);
        }
    }

    // paintEvent picks the hover fill from underMouse, so entering and leaving both repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

  private:
    QString platformName_;
    Logo logo_;
    std::optional<SocialAccount> account_;
    bool expired_ = true;
    QString subtitle_;
};

// A network we do not post to yet.
class ComingSoonButton : public QWidget {
  public:
    ComingSoonButton(QString platformName, Logo logo, QWidget* parent)
        : QWidget(parent), platformName_(std::move(platformName)), logo_(logo) {
        setFixedHeight(48);
        setToolTip(platformName_ + QStringLiteral(" integration coming soon!"));
        setAccessibleName(platformName_);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.setPen(colors.border);
        painter.drawPath(box);
        // The LinkedIn mark is drawn larger, at 28 px against 24. Both are centred in the same
        // 32-px column the direct buttons use, so the names line up at x = 60.
        const qreal logoSide = logo_ == Logo::linkedIn ? 28 : 24;
        const QRectF logoBox(14 + (32 - logoSide) / 2, (height() - logoSide) / 2, logoSide,
                             logoSide);
        painter.setOpacity(0.5);
        paintLogo(painter, logoBox, logo_, colors);
        painter.setOpacity(1.0);
        const qreal left = 14 + 32 + 14;
        QFont name = scaledFont(14, QFont::Medium);
        painter.setFont(name);
        painter.setPen(colors.textSecondary);
        // The name's rectangle is its measured width plus one pixel, and "Coming soon" starts 10
        // px after it.
        const int nameWidth = QFontMetrics(name).horizontalAdvance(platformName_);
        painter.drawText(QRectF(left, 0, nameWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         platformName_);
        QFont soon = scaledFont(12);
        soon.setItalic(true);
        painter.setFont(soon);
        painter.setPen(colors.textMuted);
        painter.drawText(
            QRectF(left + nameWidth + 10, 0, width() - left - nameWidth - 10, height()),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Coming soon"));
    }

  private:
    QString platformName_;
    Logo logo_;
};

class ShareDialog : public QWidget {
  public:
    ShareDialog(platform::state::ProviderContainer& container, MediaItem item, QWidget* parent)
        : QWidget(parent), container_(container), item_(std::move(item)) {
        setObjectName(QStringLiteral("shareDialog"));
        // The dialog is fixed to the body width, so its rows cannot widen the frame.
        setFixedWidth(BODY_WIDTH);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);

        layout->addWidget(new ItemPreview(item_, this));
        layout->addSpacing(6);
        messageLabel_ = plainLabel(QStringLiteral("Message"), this);
        layout->addWidget(messageLabel_);
        _messageController = new QPlainTextEdit(this);
        _messageController->setObjectName(QStringLiteral("shareMessage"));
        _messageController->setPlaceholderText(QStringLiteral("Add a message..."));
        _messageController->setTabChangesFocus(true);
        // The message is loaded before textChanged is connected, and restyle later sets the
        // field's height through fitMessage.
        _messageController->setPlainText(container_.read(settingsProvider).defaultShareMessage());
        // Each edit re-counts the lines, and the frame then follows the field's new height.
        connect(_messageController, &QPlainTextEdit::textChanged, this, [this] {
            fitMessage();
            refit();
        });
        layout->addWidget(_messageController);

        errorBox_ = new StatusBox(brand::failure, QStringLiteral("error"), this);
        errorBox_->setObjectName(QStringLiteral("shareError"));
        layout->addWidget(errorBox_);
        successBox_ = new StatusBox(brand::success, QStringLiteral("check_circle"), this);
        successBox_->setObjectName(QStringLiteral("shareSuccess"));
        skippedNote_ =
            plainLabel(QStringLiteral("Posted without media: the upload failed."), successBox_);
        skippedNote_->setWordWrap(true);
        successBox_->layout()->addWidget(skippedNote_);
        // The link is visible only when there is a post URL, and the click checks _postUrl again
        // before opening it.
        viewPost_ = new QPushButton(QStringLiteral("View post \u2192"), successBox_);
        viewPost_->setObjectName(QStringLiteral("viewPost"));
        viewPost_->setCursor(Qt::PointingHandCursor);
        viewPost_->setAutoDefault(false);
        connect(viewPost_, &QPushButton::clicked, this, [this] {
            if (_postUrl) {
                _openUrl(*_postUrl);
            }
        });
        successBox_->layout()->addWidget(viewPost_, 0, Qt::AlignLeft);
        layout->addWidget(successBox_);

        postLabel_ = plainLabel(QStringLiteral("Post directly"), this);
        layout->addSpacing(4);
        layout->addWidget(postLabel_);
        // The X button shows only when an X account is stored. The hint box takes its place
        // otherwise.
        xButton_ = new DirectPostButton(QStringLiteral("X"), Logo::x, this);
        xButton_->setObjectName(QStringLiteral("postToX"));
        connect(xButton_, &QAbstractButton::clicked, this, [this] { _postToTwitterDirect(); });
        layout->addWidget(xButton_);
        layout->addWidget(new ComingSoonButton(QStringLiteral("Reddit"), Logo::reddit, this));
        layout->addWidget(new ComingSoonButton(QStringLiteral("LinkedIn"), Logo::linkedIn, this));

        nativeDivider_ = dividerLine(this);
        layout->addSpacing(4);
        layout->addWidget(nativeDivider_);
        nativeLabel_ = plainLabel(QStringLiteral("Or use native share"), this);
        nativeLabel_->setAlignment(Qt::AlignHCenter);
        layout->addWidget(nativeLabel_);
        native_ = new QPushButton(QStringLiteral("Show in Folder"), this);
        native_->setObjectName(QStringLiteral("shareNative"));
        native_->setAutoDefault(false);
        native_->setCursor(Qt::PointingHandCursor);
        native_->setMinimumHeight(40);
        // The spinner is a child of the native button and is drawn over it while posting.
        // resizeEvent positions it.
        nativeSpinner_ = new Spinner(16, native_, Qt::white);
        nativeSpinner_->hide();
        connect(native_, &QPushButton::clicked, this, [this] { _shareNative(); });
        layout->addWidget(native_);

        hintBox_ = new StatusBox(brand::information, QStringLiteral("lightbulb"), this);
        hintBox_->setObjectName(QStringLiteral("shareHint"));
        hintBox_->setText(QStringLiteral(
            "Connect your X account in Settings to post directly. Reddit is coming soon."));
        layout->addWidget(hintBox_);

        restyle();
        watchAppearance(this, [this] { restyle(); });
        // The first render of the provider state. The hintBox_ guard in consumer_ passes, since
        // every widget exists by now.
        consumer_.updateNow();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The spinner sits 70 px left of the button's centre and is centred vertically for its
        // 16-px size.
        nativeSpinner_->move(native_->width() / 2 - 70, (native_->height() - 16) / 2);
    }

  private:
    void refreshFrom(WidgetRef& ref) {
        const AppSettings settings = ref.watch(settingsProvider);
        // The presence of stored text decides between the button and the hint. The button then
        // gets the parsed account, which may be none.
        const bool hasAccountText = settings.twitterAccountJson().has_value();
        xButton_->setVisible(hasAccountText);
        hintBox_->setVisible(!hasAccountText);
        if (hasAccountText) {
            xButton_->show(accountNow(), _isPosting);
        }
        // The native-share row needs an existing local file, so items with only web media hide it.
        const bool local = _localMediaPath(item_).has_value();
        nativeDivider_->setVisible(local);
        nativeLabel_->setVisible(local);
        native_->setVisible(local);
        native_->setEnabled(!_isPosting);
        nativeSpinner_->setVisible(_isPosting && local);
        // While posting, the spinner replaces the folder icon.
        native_->setIcon(_isPosting ? QIcon() : shareIcon());
        errorBox_->setVisible(_errorMessage.has_value());
        // The outcome boxes follow the fields. The error box shows when _errorMessage is set and
        // the success box when _successPlatform is set. The skipped-media note and the View post
        // link live inside the success box.
        errorBox_->setText(_errorMessage.value_or(QString()));
        successBox_->setVisible(_successPlatform.has_value());
        successBox_->setText(_successPlatform ? _getSuccessMessage(*_successPlatform) : QString());
        skippedNote_->setVisible(_mediaSkipped);
        viewPost_->setVisible(_postUrl.has_value());
        // Queued, so the resize runs from the event loop after this pass returns rather than in
        // the middle of it.
        QMetaObject::invokeMethod(
            this, [this] { refit(); }, Qt::QueuedConnection);
    }

    // The boxes come and go: the frame keeps its hint's size, centred where
    // its overlay put it, rather than squeezing its rows.
    void refit() {
        QWidget* frame = parentWidget();
        QWidget* overlay = frame ? frame->parentWidget() : nullptr;
        // There is nothing to do until the dialog sits in a frame and that frame sits in an
        // overlay.
        if (!overlay || !frame->layout()) {
            return;
        }
        // Activating the layout first makes sizeHint reflect the boxes just shown or hidden.
        frame->layout()->activate();
        // Example: an 800 × 600 overlay and a 440 × 500 hint place the frame at (180, 50). A hint
        // taller than the overlay is cut to the overlay's height.
        const QSize size = frame->sizeHint().boundedTo(overlay->size());
        if (size == frame->size()) {
            return;
        }
        frame->setGeometry(QRect(
            QPoint((overlay->width() - size.width()) / 2, (overlay->height() - size.height()) / 2),
            size));
    }

    // Parses the stored X account on each call, so the result always matches the current settings.
    std::optional<SocialAccount> accountNow() const {
        return SocialSharingService::parseAccountJson(
            container_.read(settingsProvider).twitterAccountJson());
    }

    QIcon shareIcon() const {
        QPixmap pixmap(QSize(18, 18) * devicePixelRatioF());
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawMaterialIcon(painter, QRectF(0, 0, 18, 18), QStringLiteral("folder_open"), Qt::white,
                         18);
        painter.end();
        return QIcon(pixmap);
    }

    void fitMessage() {
        const QFontMetrics metrics(_messageController->font());
        int lines = 0;
        for (QTextBlock block = _messageController->document()->begin(); block.isValid();
             block = block.next()) {
            // Counts visual lines, wrapped ones included. An empty block, or one without a layout,
            // still counts as one line.
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        }
        // Example: two lines of text still get four lines of height, and nine lines get six,
        // beyond which the field scrolls.
        lines = std::clamp(lines, 4, 6);
        // The extra 18 px covers the padding and the border set in restyle.
        _messageController->setFixedHeight(metrics.lineSpacing() * lines + 18);
    }

    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        for (QLabel* label : {messageLabel_, postLabel_}) {
            label->setFont(scaledFont(13, QFont::Medium));
            label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.textSecondary)));
        }
        nativeLabel_->setFont(scaledFont(12));
        nativeLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.textMuted)));
        skippedNote_->setFont(scaledFont(12));
        skippedNote_->setStyleSheet(
            QStringLiteral("color: %1;").arg(cssColor(colors.textSecondary)));
        _messageController->setFont(scaledFont(14));
        _messageController->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 8px; padding: 4px 6px; }"
                           "QPlainTextEdit:focus { border: 1px solid %4; }")
                .arg(cssColor(colors.surfaceAlt1), cssColor(colors.textPrimary),
                     cssColor(colors.inputBorder), cssColor(brand::accent)));
        // The fonts changed above, so the height is recomputed for the new line spacing.
        fitMessage();
        viewPost_->setFont(scaledFont(13, QFont::Medium));
        viewPost_->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                           " text-decoration: underline; padding: 0; text-align: left; }")
                .arg(cssColor(brand::success)));
        native_->setFont(scaledFont(14, QFont::Medium));
        native_->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                           " border-radius: 8px; padding: 8px 18px; }"
                           "QPushButton:hover { background: %2; }"
                           "QPushButton:focus { outline: none; border: 2px solid %3; }"
                           "QPushButton:disabled { background: %4; color: %5; }")
                .arg(cssColor(brand::accent), cssColor(brand::accent.lighter(112)),
                     cssColor(colors.textPrimary), cssColor(colors.surfaceAlt2),
                     cssColor(colors.textDisabled)));
    }

    QString _getShareText() const {
        const QString text = _messageController->toPlainText().trimmed();
        // A blank or whitespace-only message falls back to a fixed default text.
        return text.isEmpty() ? QStringLiteral("Created with Quovex") : text;
    }

    // Clears any previous outcome so only the new one shows, and marks posting so the buttons
    // disable on the next refresh.
    void startOutcome() {
        _isPosting = true;
        _errorMessage.reset();
        _successPlatform.reset();
        _postUrl.reset();
        _mediaSkipped = false;
        consumer_.scheduleUpdate();
    }

    void _shareNative() {
        startOutcome();
        // A local file is preferred. Otherwise the thumbnail path is used as it is, even if it is
        // a URL or missing, and revealFile's result decides between success and error.
        const std::optional<QString> path =
            _localMediaPath(item_) ? _localMediaPath(item_) : item_.thumbnailPath();
        if (!path) {
            _errorMessage = QStringLiteral("No media path available");
        } else if (platform::revealFile(*path)) {
            _successPlatform = SocialPlatform::native;
        } else {
            _errorMessage = QStringLiteral("Failed to share: the file manager could not show ") +
                            QFileInfo(*path).fileName();
        }
        // Native sharing finishes synchronously, so posting is cleared within the same call.
        _isPosting = false;
        consumer_.scheduleUpdate();
    }

    void _postToTwitterDirect() { runPost(); }

    QCoro::Task<void> runPost() {
        const std::optional<SocialAccount> account = accountNow();
        // These early exits set only the error message and do not mark posting, so no spinner or
        // disabling appears for them.
        if (!account) {
            _errorMessage = QStringLiteral("Twitter account not connected");
            consumer_.scheduleUpdate();
            co_return;
        }
        if (account->isExpired()) {
            _errorMessage = QStringLiteral("Twitter token expired. Please reconnect in Settings.");
            consumer_.scheduleUpdate();
            co_return;
        }
        startOutcome();
        // Guards the members used after the network await, since the dialog may be closed in the
        // meantime.
        QPointer<ShareDialog> self(this);
        const XApiConfigSource source = container_.read(xApiConfigProvider);
        std::optional<ShareResult> result;
        // Without an X API configuration no request is made, and the configuration's problem text
        // becomes the failure.
        if (source.config) {
            result = co_await SocialSharingService::postToTwitter(
                *source.config, account->accessToken(), account->accessTokenSecret(),
                _localMediaPath(item_), _getShareText());
        } else {
            result = ShareResult::failure(QStringLiteral("Failed to post: ") + source.problem);
        }
        if (!self) {
            co_return;
        }
        // Both branches above set result, so it holds a value here.
        if (result->isSuccess()) {
            _successPlatform = SocialPlatform::twitter;
            // A success also records the post's URL, if any, for View post, along with whether the
            // media upload was skipped.
            _postUrl = result->postUrl();
            _mediaSkipped = result->mediaSkipped();
        } else {
            // A failure without its own message falls back to a generic one.
            _errorMessage = result->error().value_or(QStringLiteral("Failed to post to X"));
        }
        _isPosting = false;
        consumer_.scheduleUpdate();
    }

    void _openUrl(const QString& address) {
        const QUrl url(address);
        // Only valid addresses that platform::isOpenableUrl accepts are opened. Any other address
        // is ignored without a message.
        if (url.isValid() && platform::isOpenableUrl(url)) {
            platform::openUrl(url);
        }
    }

    platform::state::ProviderContainer& container_;
    MediaItem item_;
    QLabel* messageLabel_ = nullptr;
    QPlainTextEdit* _messageController = nullptr;
    StatusBox* errorBox_ = nullptr;
    StatusBox* successBox_ = nullptr;
    QLabel* skippedNote_ = nullptr;
    QPushButton* viewPost_ = nullptr;
    QLabel* postLabel_ = nullptr;
    DirectPostButton* xButton_ = nullptr;
    QWidget* nativeDivider_ = nullptr;
    QLabel* nativeLabel_ = nullptr;
    QPushButton* native_ = nullptr;
    Spinner* nativeSpinner_ = nullptr;
    StatusBox* hintBox_ = nullptr;
    // Outcome state rendered by refreshFrom. startOutcome resets it.
    bool _isPosting = false;
    std::optional<QString> _errorMessage;
    std::optional<SocialPlatform> _successPlatform;
    std::optional<QString> _postUrl;
    bool _mediaSkipped = false;
    // Declared last, after hintBox_. The guard skips any callback that arrives before the
    // constructor has created the last widget.
    platform::state::Consumer consumer_{this, container_, [this](WidgetRef& ref) {
                                            if (hintBox_) {
                                                refreshFrom(ref);
                                            }
                                        }};
};

}  // namespace

QCoro::Task<void> showShareDialog(platform::state::ProviderContainer& container, QWidget* context,
                                  MediaItem item) {
    // The frame owns the dialog. refit treats the frame as the dialog's parent and the frame's
    // parent as the overlay.
    auto* frame = new DialogFrame(QStringLiteral("Share Asset"));
    frame->setObjectName(QStringLiteral("shareDialogFrame"));
    frame->setBody(new ShareDialog(container, std::move(item), frame));
    // Returns once the dialog is closed.
    co_await showDialog(context, frame, DialogOptions{});
}

}  // namespace quovex::app
