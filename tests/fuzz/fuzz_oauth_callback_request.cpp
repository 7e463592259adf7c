// The head of a request to the loopback callback server, as a browser (or
// anything else on this machine) sends it.
#include "app/services/oauth_callback_request.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::app;
    const std::optional<QUrlQuery> query =
        callbackQuery(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (query) {
        for (const char* key : {"oauth_token", "oauth_verifier", "denied"}) {
            (void)query->hasQueryItem(QString::fromLatin1(key));
            (void)query->queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        }
    }
    return 0;
}
