// How the process's heap treats what is freed: a program that runs many
// jobs of much the same sizes on several threads keeps it for the next.
#pragma once

namespace kelvara {

// Freed memory stays in the process for the next job instead of going
// back to the system and being faulted in afresh (slow), and all threads
// share one heap, so that the blocks kept are not cut into pieces that the
// next job cannot use and a long run stays at what its largest jobs need.
// Small blocks come from each thread's own cache anyway. A program calls
// it before its threads start; where the allocator has no such settings
// it does nothing.
void keep_freed_memory_for_reuse();

}  // namespace kelvara
