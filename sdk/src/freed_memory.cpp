#include "sdk/src/freed_memory.h"

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ on glibc
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quovex::sdk::detail {

namespace {

// The main thread's arena and one for all others.
constexpr int kMostArenas = 2;
// The most glibc's own rule ever raises it to: freeing at the top of the
// heap no longer hands pages back only for the next allocation to fault them
// in again, which cost every call a fault per page of its answer.
constexpr int kTrimThreshold = 64 << 20;
// Blocks from here up (a listing's arrays, pictures) are mapped on their
// own, so they go back when freed, whatever lies around them.
constexpr int kMmapThreshold = 64 << 10;

// Before main, so before any thread has made an arena of its own: the limit
// binds only threads that allocate after it is set, and by the first channel
// the toolkit's threads have long done so, each into another arena.
const bool configuredAtStart = (configureMalloc(), true);

std::atomic<bool> largeAnswerRead = false;

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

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

void returnFreedMemoryOfAnswer() {
    returnFreedMemory();
    largeAnswerRead = true;
}

void returnFreedMemoryOfLargeAnswers() {
    if (largeAnswerRead.exchange(false)) {
        returnFreedMemory();
    }
}

}  // namespace quovex::sdk::detail
