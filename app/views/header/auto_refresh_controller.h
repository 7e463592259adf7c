#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/app_settings.h"
#include "platform/async/clock.h"
#include "platform/state/state.h"

namespace quovex::sdk {
class EventStream;
class QuovexClient;
}  // namespace quovex::sdk

namespace quovex::app {

// Keeps the listing in step with the service while auto-refresh is on: a
// periodic timer and the event stream of the selected project or space each
// ask for a reload, at most once per 500 ms. Shows its child unchanged.
class AutoRefreshController : public QWidget {
    Q_OBJECT
  public:
    AutoRefreshController(platform::state::ProviderContainer& container, QWidget* child,
                          QWidget* parent = nullptr);
    ~AutoRefreshController() override;

    // "qref://P/**" or "qref://P/a/b/**".
    static QString buildQrefFilter(const QString& project, const QStringList& path);

  private:
    void build(platform::state::WidgetRef& ref);
    QCoro::Task<void> refreshRealtimeSubscription(std::optional<AppSettings> settings = {});
    QCoro::Task<void> startEventStream(QString filter);
    void stopEventStream();
    void startTimer(int seconds);
    void stopTimer();
    void triggerRefresh();
    void onStreamFailed(const QString& errorText);
    platform::Clock& clock();

    platform::state::ProviderContainer& container_;
    platform::Timer refreshTimer_;
    platform::Timer reconnectTimer_;
    // The client is kept with its stream so the channel outlives the call.
    std::shared_ptr<sdk::QuovexClient> streamClient_;
    std::unique_ptr<sdk::EventStream> eventSubscription_;
    std::optional<qint64> lastRefreshAtMs_;
    std::optional<QString> currentFilter_;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
