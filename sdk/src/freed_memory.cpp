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
constexpr int kTrimThreshold = 1 << 20;
constexpr int kMmapThreshold = 4 << 20;

std::atomic<bool> largeAnswerRead = false;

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

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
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
