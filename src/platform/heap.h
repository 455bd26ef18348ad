// How the process's heap treats what is freed: a program that runs many
// jobs of much the same sizes on several threads keeps it for the next.
#pragma once

namespace kelvara {

// Freed memory, blocks of a few megabytes among it, stays in the process
// for the next job instead of going back to the system and being faulted
// in afresh (slow). A program calls it before its threads start; where the
// allocator has no such settings it does nothing.
void keep_freed_memory_for_reuse();

}  // namespace kelvara
