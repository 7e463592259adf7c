// Media locations of items and playlists, turned into what the video layer opens.
#include <stdexcept>

#include "app/core/utils/media_source.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)quovex::app::normalizeMediaSource(quovex::fuzz::text(data, size));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
