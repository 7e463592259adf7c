#pragma once

#include <QString>

#include <optional>

namespace quovex::platform {

// The libmpv engine, initialised once per run.
class VideoEngine {
  public:
    // Starts the engine on first call; throws VideoError when it cannot start.
    // The outcome, failure included, is kept for the rest of the run.
    static void ensureInitialized();

    // Forgets the kept outcome; when `failure` is set the next initialisation
    // fails with that text instead of starting the engine (and that failure is
    // then kept like a real one).
    static void resetForTesting(std::optional<QString> failure = std::nullopt);
};

}  // namespace quovex::platform
