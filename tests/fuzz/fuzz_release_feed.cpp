// The release feed's answers: the latest release, the tags list, and the
// version texts in them.
#include "app/services/release_feed.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::app;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const release_feed::ReleaseFields fields = release_feed::decodeRelease(body);
        (void)update_versions::normalizeVersionFromTag(fields.tagName.value_or(QString()));
    } catch (const std::exception&) {
    }
    try {
        (void)release_feed::newestTagVersion(body);
    } catch (const std::exception&) {
    }
    const QString text = quovex::fuzz::text(data, size);
    (void)update_versions::compareSemver(update_versions::stripBuild(text), text);
    return 0;
}
