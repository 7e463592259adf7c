#include "sdk/src/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc
#include <mutex>

#include "sdk/src/unary_call.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quovex::sdk::detail {

namespace {

// One arena for every thread. What one thread frees (an answer's bytes on a
// gRPC thread, a listing's objects on the UI thread) is reused by the next
// listing whichever thread builds it, and malloc_trim hands back the free
// top of the main arena only: a second arena kept its own resident.
constexpr int kMostArenas = 1;
// The most glibc's own rule ever raises it to: freeing at the top of the
// heap no longer hands pages back only for the next allocation to fault them
// in again, which cost every call a fault per page of its answer.
constexpr int kTrimThreshold = 64 << 20;
// Blocks from here up (a listing's arrays, pictures) that find no free room
// in the heap are mapped on their own, so they go back when freed.
constexpr int kMmapThreshold = 64 << 10;

// Before main, so before any thread has made an arena of its own: the limit
// binds only threads that allocate after it is set, and by the first channel
// the toolkit's threads have long done so, each into another arena.
const bool configuredAtStart = (configureMalloc(), true);

}  // namespace

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreedMemoryInBackground() {
    largeAnswerDecoder()->start([] { returnFreedMemory(); });
}

void configureMalloc() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_ARENA_MAX, kMostArenas);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    });
#endif
}

}  // namespace quovex::sdk::detail
