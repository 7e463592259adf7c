#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace quovex::platform::identity {

// What the identity layer needs from the native configuration.
struct FirebaseOptions {
    QString apiKey;
    QString projectId;

    bool operator==(const FirebaseOptions&) const = default;
};

// The native configuration is missing or unusable.
class FirebaseInitializationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a GoogleService-Info.plist (XML property list) for API_KEY and
// PROJECT_ID; throws FirebaseInitializationError when the file is missing,
// does not parse or lacks either value.
FirebaseOptions readFirebaseConfigFile(const QString& path);

// The process's default Firebase app, as the platform SDKs keep it.
class FirebaseApp {
  public:
    // Where the native configuration is looked for: the application bundle's
    // resources, the executable's directory, then the application's
    // configuration directory. The first existing file wins; without one, the
    // bundle location (reported as missing).
    static QString defaultConfigPath();

    // Reads the configuration and makes it the default app; throws
    // FirebaseInitializationError. A failed call leaves no default app.
    static FirebaseOptions initializeApp(const QString& configPath = defaultConfigPath());

    // The options of the initialised default app, if any.
    static std::optional<FirebaseOptions> defaultApp();
};

}  // namespace quovex::platform::identity
