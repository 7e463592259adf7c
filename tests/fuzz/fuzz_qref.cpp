// Qrefs as the service sends them: validation, then every getter of a valid one.
#include "sdk/src/qref.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::sdk;
    try {
        const Qref qref(quovex::fuzz::bytes(data, size));
        validateQref(qref.uri());
        (void)qref.project();
        (void)qref.space();
        (void)qref.fullItemName();
        (void)qref.itemName();
        (void)qref.kind();
        (void)qref.revision();
        (void)qref.itemQref();
        (void)qref.revisionQref();
    } catch (const QrefValidationError&) {
    }
    return 0;
}
