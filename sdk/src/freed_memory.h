#pragma once

namespace quovex::sdk::detail {

// glibc's malloc gives every thread an arena of its own and keeps freed
// memory in the arena it came from. The bytes of an answer are allocated by
// whichever gRPC thread reads it, so each large answer would leave an
// answer's worth of free pages in another arena, and ten listings in a row
// would hold ten. All of these do nothing on other C libraries.

// Holds the process to one arena, which its threads share, so the next
// answer reuses what the last one freed, and fixes the thresholds glibc
// would otherwise move after each large block is freed: blocks from 64 KiB up
// that find no free room are mapped on their own and go back when freed, and
// the heap keeps up to 64 MiB free at its top for the next call.
// Process-wide; runs before main, and again (doing nothing) before a client
// opens its channel.
void configureMalloc();

// Hands the free pages of the heap back to the system; called once a large
// answer has been read, whose bytes are free by then.
void returnFreedMemory();

// The same on the thread that decodes large answers, for a caller that must
// not wait (the UI thread), once it has dropped a large listing. Free pages
// stay resident, and right after each read gRPC's connection sets aside
// buffers for the next one, up to twice its largest recent read: set aside
// on such pages they stay resident however little the next read fills, and
// each listing after the first would peak higher.
void returnFreedMemoryInBackground();

}  // namespace quovex::sdk::detail
