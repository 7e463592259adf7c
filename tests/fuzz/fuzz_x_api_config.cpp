// The application's X registration file, x-api.json.
#include "app/services/x_api_config.h"
#include "tests/fuzz/fuzz_support.h"

// Feeds arbitrary bytes to the parser as the contents of x-api.json, then builds an endpoint from
// whatever base URL it produced.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::app;
    // Rejected input is expected to surface as a std::exception, which is swallowed, so only
    // crashes and other exception types stop the run.
    try {
        const XApiConfig config =
            parseXApiConfig(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                            QStringLiteral("x-api.json"));
        (void)XApiConfig::endpoint(config.apiBaseUrl, QStringLiteral("/2/tweets"));
    } catch (const std::exception&) {
    }
    return 0;
}
