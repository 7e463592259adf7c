#pragma once

#include <QString>

#include <memory>

#include "sdk/src/base_client.h"
#include "sdk/src/event_stream.h"

namespace quovex::sdk {

// The service's change events. Mixed into the client.
template <typename Client>
class EventApi {
  public:
    // A live stream of events about `qrefFilter` ("" for all), from where the
    // service chooses to start. Cancelling or dropping the stream ends the call.
    std::unique_ptr<EventStream> eventStream(const QString& qrefFilter);

  private:
    QuovexClientBase& base() { return static_cast<Client&>(*this); }
};

}  // namespace quovex::sdk
