#pragma once

namespace quovex::sdk::detail {

// glibc's malloc gives every thread an arena of its own and keeps freed
// memory in the arena it came from. The bytes of an answer are allocated by
// whichever gRPC thread reads it, so each large answer would leave an
// answer's worth of free pages in another arena, and ten listings in a row
// would hold ten. All of these do nothing on other C libraries.

// Lets every thread but the first share one arena, so the next answer reuses
// what the last one freed, and fixes the thresholds glibc would otherwise
// raise after each large block is freed (a listing's array of objects): an
// arena gives back free memory above 1 MiB at its top, and blocks from 4 MiB
// up are mapped on their own. Process-wide; called before a client opens its
// channel, which is when gRPC's threads begin.
void configureMalloc();

// Hands the pages malloc holds free back to the system. Called only when
// megabytes were just freed.
void returnFreedMemory();

// Large listings come again (a refresh, another space): the objects of the
// last one have usually been dropped by then, and their free pages would
// otherwise sit beside the new answer while it arrives. The first marks that
// a large answer was read; the second, before the next listing's call,
// hands the pages back if one was.
void markLargeAnswerRead();
void returnFreedMemoryOfLargeAnswers();

}  // namespace quovex::sdk::detail
