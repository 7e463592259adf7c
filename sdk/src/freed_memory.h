#pragma once

namespace quovex::sdk::detail {

// glibc's malloc gives every thread an arena of its own and keeps freed
// memory in the arena it came from. The bytes of an answer are allocated by
// whichever gRPC thread reads it, so each large answer would leave an
// answer's worth of free pages in another arena, and ten listings in a row
// would hold ten. All of these do nothing on other C libraries.

// Lets every thread but the first share one arena, so the next answer reuses
// what the last one freed, and fixes the thresholds glibc would otherwise
// move after each large block is freed: blocks from 64 KiB up (an answer's
// slices, a listing's array of objects) are mapped on their own and go back
// when freed, and an arena keeps up to 64 MiB free at its top for the next
// call. Process-wide; called before a client opens its channel, which is
// when gRPC's threads begin.
void configureMalloc();

// Large listings come again (a refresh, another space): the objects of the
// last one have usually been dropped by then, and their free pages would
// otherwise sit beside the new answer while it arrives, so each listing would
// hold an answer more than the last. The first marks that a large answer was
// read; the second, before the next listing's call, hands the pages back if
// one was. Trimming only then, not while reading, spares the objects of the
// listing being read from faulting in pages just handed back.
void markLargeAnswerRead();
void returnFreedMemoryOfLargeAnswers();

}  // namespace quovex::sdk::detail
