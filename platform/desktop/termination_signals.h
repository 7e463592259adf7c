#pragma once

namespace quovex::platform {

// SIGTERM (a session's logout), SIGINT and SIGHUP end the application's event
// loop as closing its window does, so whatever runs after the loop (pending
// writes) still runs. The handler only writes to a pipe; the event loop reads
// it. Call once, after the application object exists.
void quitOnTerminationSignals();

}  // namespace quovex::platform
