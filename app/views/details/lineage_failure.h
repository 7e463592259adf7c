#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

namespace quovex::app {

// The lineage that could not be looked up, on a card over the window in the
// place of the graph: the reason and "Try again". True when the user asked to
// try again; false when the card was closed.
QCoro::Task<bool> showLineageFailure(QWidget* context, QString reason);

// A strip above a graph built without its revision's artifacts: the reason
// and "Try again".
QWidget* lineageArtifactsNotice(const QString& reason, std::function<void()> onRetry);

}  // namespace quovex::app
