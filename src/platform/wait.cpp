// The POSIX form. With Linux's calls (KELVARA_LINUX_CALLS, set by the
// build) the wait is the kernel's futex, called directly: the C++
// library's atomic wait first spins and yields the processor over and
// over, which for a writer that waits for every piece of a run costs a
// third more processor time and slows the run on the other core.
// Elsewhere, the C++ library's atomic wait.
#include "platform/wait.h"

#if KELVARA_LINUX_CALLS
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace kelvara {

#if KELVARA_LINUX_CALLS
// The futex is the value's low 32 bits (its second word on a big-endian
// machine). A change in the high bits only would be missed, so a waiter
// could sleep past it; the callers' values are positions below 2^31 or
// SIZE_MAX, which all differ in their low 32 bits.
static std::uint32_t *futex_word(const std::atomic<std::size_t> *value) {
  static_assert(sizeof(std::atomic<std::size_t>) == sizeof(std::size_t), "an atomic is its value");
  auto *word = reinterpret_cast<std::uint32_t *>(const_cast<std::atomic<std::size_t> *>(value));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if (sizeof(std::size_t) == 8) word++;
#endif
  return word;
}

void wait_while(const std::atomic<std::size_t> *value, std::size_t old) {
  // Returns at once when the word no longer holds old; callers check again.
  syscall(SYS_futex, futex_word(value), FUTEX_WAIT_PRIVATE, (std::uint32_t)old, nullptr, nullptr, 0);
}

void wake_waiter(std::atomic<std::size_t> *value) {
  syscall(SYS_futex, futex_word(value), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
#else
void wait_while(const std::atomic<std::size_t> *value, std::size_t old) { value->wait(old); }

void wake_waiter(std::atomic<std::size_t> *value) { value->notify_one(); }
#endif

}  // namespace kelvara
