/*
 * Builds the shared pieces of a clip's context menu. Icons are drawn from the Material set at the
 * host's pixel ratio. The two copy entries each put a text on the clipboard when triggered and
 * then show a short confirmation over the host.
 */
#include "app/views/grid/clip_menu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "app/models/media_item.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/floating_message.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;

// The clipboard is set before the confirmation appears, and the confirmation stays up for two
// seconds. The host is passed guarded, so a host destroyed while the menu was open arrives as
// null.
void copyAndConfirm(const QPointer<QWidget>& host, const QString& text,
                    const QString& confirmation) {
    QGuiApplication::clipboard()->setText(text);
    showFloatingMessage(host, confirmation, 2s);
}

}  // namespace

QIcon clipMenuIcon(const QString& name, const QWidget* host) {
    constexpr double kEdge = 18;
    const double ratio = host ? host->devicePixelRatioF() : qApp->devicePixelRatio();
    // The pixmap holds device pixels and is then tagged with the ratio. At ratio 1.5 an 18 px icon
    // is a 27×27 pixmap that still paints at 18 logical pixels.
    QPixmap pixmap((QSizeF(kEdge, kEdge) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawMaterialIcon(painter, QRectF(0, 0, kEdge, kEdge), name, QuovexTheme::of(host).textSecondary,
                     kEdge);
    return QIcon(pixmap);
}

void addClipCopyEntries(QMenu& menu, QWidget* host, const MediaItem& item) {
    const QPointer<QWidget> guarded(host);
    QAction* qref =
        menu.addAction(clipMenuIcon(QStringLiteral("link"), host), QStringLiteral("Copy Qref"));
    qref->setData(QStringLiteral("qref"));
    // The text is fixed when the menu is built, and the lambda keeps a copy. The entry therefore
    // copies what the item held at that moment.
    const QString reference = item.qref().value_or(item.id());
    // With the menu as the connection context, the connection ends when the menu is destroyed.
    QObject::connect(qref, &QAction::triggered, &menu, [guarded, reference] {
        copyAndConfirm(guarded, reference, QStringLiteral("Qref copied to clipboard"));
    });
    QAction* location = menu.addAction(clipMenuIcon(QStringLiteral("folder_open"), host),
                                       QStringLiteral("Copy Location"));
    location->setData(QStringLiteral("location"));
    const QString where = item.location().value_or(item.thumbnailPath().value_or(QString()));
    QObject::connect(location, &QAction::triggered, &menu, [guarded, where] {
        copyAndConfirm(guarded, where, QStringLiteral("Location copied to clipboard"));
    });
}

}  // namespace quovex::app
