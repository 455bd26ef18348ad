// The heap settings of a batch: freed blocks stay in the process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace kelvara;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool own_malloc = false;  // the sanitizers bring their own
#else
constexpr bool own_malloc = true;
#endif

// A block of a few MiB, the size of a large script's buffers, comes from
// the heap, not from a mapping of its own that is handed back to the
// system when freed and faulted in afresh for the next script.
TEST(Heap, BlocksOfAFewMegabytesAreKeptInTheHeap) {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
  if (!own_malloc) GTEST_SKIP() << "the sanitizers' allocator is in use";
  keep_freed_memory_for_reuse();
  const auto mapped_before = mallinfo2().hblks;
  void *block = std::malloc(std::size_t(6) << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mallinfo2().hblks, mapped_before);
  std::free(block);
#else
  GTEST_SKIP() << "no heap settings with this C library";
#endif
}

}  // namespace
