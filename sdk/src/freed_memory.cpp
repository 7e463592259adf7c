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
// The large slices an answer arrives in are mapped on their own: each is
// unmapped as the reader passes it, so its pages go back with no trim.
constexpr int kMmapThreshold = 64 << 10;

std::atomic<bool> largeAnswerRead = false;

// Hands the pages malloc holds free back to the system.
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

void markLargeAnswerRead() {
    largeAnswerRead = true;
}

void returnFreedMemoryOfLargeAnswers() {
    if (largeAnswerRead.exchange(false)) {
        returnFreedMemory();
    }
}

}  // namespace quovex::sdk::detail
