#include "sdk/src/unary_call.h"

#include <QCoreApplication>

#include "platform/async/exit_wait.h"

namespace quovex::sdk::detail {

namespace {

class LargeAnswerDecoder : public QThreadPool {
  public:
    LargeAnswerDecoder() {
        setMaxThreadCount(1);
        // Kept for good: a listing never waits for its thread to start.
        setExpiryTimeout(-1);
        // Work still running when the program exits (a dropped listing being
        // destroyed) would race the libraries' teardown: it ends with the
        // application, before static objects go.
        qAddPostRoutine(finishWork);
    }

  private:
    static void finishWork();
};

Q_GLOBAL_STATIC(LargeAnswerDecoder, decoder)

void LargeAnswerDecoder::finishWork() {
    platform::waitNamingAtExit(QStringLiteral("large answers being decoded or freed"),
                               [](QDeadlineTimer deadline) {
                                   return decoder()->waitForDone(int(deadline.remainingTime()));
                               });
}

}  // namespace

QThreadPool* largeAnswerDecoder() {
    return decoder();
}

UnaryCall::UnaryCall(grpc::ByteBuffer request, const CallOptions& options)
    : request_(std::move(request)) {
    options.applyTo(context_);
}

void UnaryCall::start(grpc::GenericStub& stub, const std::string& path,
                      std::shared_ptr<ThreadRelay> relay, std::function<void()> onDone) {
    relay_ = std::move(relay);
    onDone_ = std::move(onDone);
    self_ = shared_from_this();
    stub.PrepareUnaryCall(&context_, path, grpc::StubOptions(), &request_, &answer_, this);
    StartCall();
}

void UnaryCall::OnDone(const grpc::Status& status) {
    status_ = status;
    // The call travels with the work, so it is released on the relay's
    // thread even when nobody waits any more; `this` may be gone as soon as
    // the work is posted.
    const auto relay = relay_;
    relay->post([self = std::move(self_)] { self->onDone_(); });
}

}  // namespace quovex::sdk::detail
