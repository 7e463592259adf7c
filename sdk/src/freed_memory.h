#pragma once

namespace quovex::sdk::detail {

// glibc's malloc gives every thread an arena of its own and keeps freed
// memory in the arena it came from. The bytes of an answer are allocated by
// whichever gRPC thread reads it, so each large answer would leave an
// answer's worth of free pages in another arena, and ten listings in a row
// would hold ten. All of these do nothing on other C libraries.

// Holds the process to two arenas, which its threads share, so the next
// answer reuses much of what the last one freed, and fixes the thresholds
// glibc would otherwise move after each large block is freed: blocks from
// 64 KiB up (a listing's array of objects, pictures) are mapped on their own
// and go back when freed, and an arena keeps up to 64 MiB free at its top for
// the next call. Process-wide; runs before main, and again (doing nothing)
// before a client opens its channel.
void configureMalloc();

// Once a large answer has been read: hands the free pages of every arena
// back to the system. The answer's bytes were allocated by whichever gRPC
// thread received them, so their pages may sit free in an arena the answer's
// objects are not built in: kept, they would stay resident beside the rows
// the window builds next, and the listing would peak an answer higher.
void returnFreedMemoryOfAnswer();

// Before the next listing's call, if a large answer was read since the last
// time: by then the window has usually dropped that answer's objects, and
// their free pages would otherwise sit beside the new answer while it
// arrives, so that each listing could peak higher than the last.
void returnFreedMemoryOfLargeAnswers();

}  // namespace quovex::sdk::detail
