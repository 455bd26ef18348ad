// operator new of Kelvara's programs: a block of KELVARA_HUGE_NEW_MIN bytes
// or more is made of whole 2 MiB pages, aligned to them, and asked to be
// backed by huge pages before it is first written. The large buffers of a
// run (the loaded text, the format of every position, the viewer's
// document in QScintilla's vectors) are std::string and std::vector, out of
// reach of any other hint; where a page fault is dear (in a virtual
// machine, writing fresh memory in 4 KiB pages runs at about 400 MB/s, in
// huge pages at 5 GB/s and more), filling them costs more than colouring
// them. A block is only backed where it is written, a huge page at a time,
// so a block of 300 KiB may take 2 MiB. Blocks are malloc's, freed by the
// usual operator delete. Left out under the sanitizers, which have their
// own operator new.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/memory.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELVARA_OWN_NEW 0
#endif
#endif
#if !defined(KELVARA_OWN_NEW) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define KELVARA_OWN_NEW 0
#endif
#if !defined(KELVARA_OWN_NEW)
#define KELVARA_OWN_NEW 1
#endif

#if !defined(KELVARA_HUGE_NEW_MIN)
#error "KELVARA_HUGE_NEW_MIN: the smallest block, in bytes, made of huge pages"
#endif

#if KELVARA_OWN_NEW

using namespace kelvara;
// A block of n bytes or more in whole huge pages; null when there is no
// memory for it.
static void *huge_block(std::size_t n) {
  if (n > SIZE_MAX - HUGE_PAGE) return nullptr;
  const std::size_t whole = (n + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  void *p = std::aligned_alloc(HUGE_PAGE, whole);
  if (p) advise_huge_pages(p, whole);
  return p;
}

static void *new_block(std::size_t n) {
  if (n == 0) n = 1;
  for (;;) {
    if (void *p = n >= (std::size_t)KELVARA_HUGE_NEW_MIN ? huge_block(n) : std::malloc(n)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void *operator new(std::size_t n) { return new_block(n); }
void *operator new[](std::size_t n) { return new_block(n); }
#endif
