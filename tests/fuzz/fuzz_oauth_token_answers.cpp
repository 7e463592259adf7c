// The OAuth steps' answers from X: the request and access tokens' forms and
// the account details' JSON.
#include "app/services/x_answers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::app;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QMap<QString, QString> form = xanswers::parseForm(body);
    for (const char* key : {"oauth_token", "oauth_token_secret", "screen_name", "user_id"}) {
        (void)form.value(QString::fromLatin1(key)).size();
    }
    try {
        const xanswers::AccountDetails details =
            xanswers::accountDetailsOf(xanswers::accountDetailsAnswer(body));
        (void)details.name.value_or(QString()).size();
    } catch (const std::exception&) {
    }
    return 0;
}
