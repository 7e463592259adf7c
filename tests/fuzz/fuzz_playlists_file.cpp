// The playlists file as it is read at start-up; what decodes must encode again.
#include "app/services/playlist_service.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::app;
    try {
        const QList<Playlist> playlists = PlaylistService::_decodePlaylistsContent(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        for (const Playlist& playlist : playlists) {
            (void)playlist.toJson().dump();
        }
    } catch (const std::exception&) {
        // Every failure is "Error loading playlists: ..." and no playlists.
    }
    return 0;
}
