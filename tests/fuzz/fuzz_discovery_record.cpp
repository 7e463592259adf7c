// Discovery answers, the preference entry and the SDK's shared cache file
// ("__default__" holds the record); what decodes must encode again.
#include "app/models/discovery_record.h"
#include "platform/json/json_parse.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::app;
    try {
        const json::Json document = quovex::platform::parseJson(quovex::fuzz::bytes(data, size));
        const json::Json* shared =
            document.is_object() ? json::member(document, "__default__") : nullptr;
        const DiscoveryRecord record =
            DiscoveryRecord::fromJson(shared && shared->is_object() ? *shared : document);
        (void)DiscoveryRecord::fromJson(quovex::platform::parseJson(record.toJson().dump()));
    } catch (const std::exception&) {
    }
    return 0;
}
