// operator new of the viewer's programs: a block of 4 MiB or more is asked
// to be backed by huge pages before it is first written. The view's
// document (its text, the style of every byte, the line starts) is made by
// QScintilla with std::vector, out of reach of any other hint; on a machine
// where a page fault is dear, filling a 50 MB script's document in 4 KiB
// pages costs more than colouring it. Blocks are still malloc's, freed by
// the usual operator delete. Left out under the sanitizers, which have their
// own operator new.
#include <cstdlib>
#include <new>

#include "text/hugepages.h"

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

#if KELVARA_OWN_NEW
static void *new_block(std::size_t n) {
  if (n == 0) n = 1;
  for (;;) {
    if (void *p = std::malloc(n)) {
      advise_huge_pages(p, n);  // nothing below 4 MiB
      return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void *operator new(std::size_t n) { return new_block(n); }
void *operator new[](std::size_t n) { return new_block(n); }
#endif
