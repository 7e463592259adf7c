// A connected account's JSON as the preference and secure stores give it back.
#include "app/models/social_account.h"
#include "app/providers/account_tokens.h"
#include "platform/json/json_parse.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::app;
    const QString text = quovex::fuzz::text(data, size);
    // The same text goes to splitting, to a merge of the split halves and to a merge with itself,
    // so both merge inputs see arbitrary text as well as split output.
    const SplitAccount split = splitAccountTokens(text);
    (void)carriesAccessToken(split.preferenceJson);
    // The secure tokens are only dereferenced when the split produced them.
    if (split.secureTokens) {
        (void)mergeAccountTokens(split.preferenceJson, *split.secureTokens);
    }
    (void)mergeAccountTokens(text, text);
    // Parsing, fromJson and dump may throw on bad input; any std::exception is swallowed, so only
    // other failures, such as crashes or sanitizer reports, stop the run.
    try {
        const SocialAccount account =
            SocialAccount::fromJson(quovex::platform::parseJson(quovex::fuzz::bytes(data, size)));
        (void)account.toJson().dump();
    } catch (const std::exception&) {
    }
    return 0;
}
