#pragma once

#include <QObject>

#include <memory>

#include "quovex.pb.h"
#include "sdk/src/grpc_error.h"

namespace quovex::sdk {

namespace detail {
class EventStreamCall;
}

// A running EventStream call. Signals are delivered on the thread that started
// the call, in arrival order; connect to them before returning to the event
// loop. Exactly one of ended() and failed() closes the stream unless it is
// cancelled first. Destroying the object cancels the call.
class EventStream : public QObject {
    Q_OBJECT

  public:
    ~EventStream() override;

    // Cancels the call at the server. No signal follows, not even for events
    // that had already arrived.
    void cancel();
    // True until the stream ends, fails or is cancelled.
    bool isActive() const { return active_; }

  signals:
    void eventReceived(const quovex::Event& event);
    // The service closed the stream with status OK.
    void ended();
    // The call failed with this error (never emitted after cancel()).
    void failed(const quovex::sdk::GrpcError& error);

  private:
    friend class detail::EventStreamCall;
    friend class QuovexServiceClient;
    EventStream();

    void deliverEvent(const quovex::Event& event);
    void deliverDone(const grpc::Status& status);

    std::shared_ptr<detail::EventStreamCall> call_;
    bool active_ = true;
};

}  // namespace quovex::sdk
