// The Windows form of platform/wait.h: the system's wait on an address
// (WaitOnAddress, Windows 8 on), which sleeps until the value changes and
// is woken by WakeByAddressSingle.
#include "platform/wait.h"

#include <windows.h>

namespace kelvara {

void wait_while(const std::atomic<std::size_t> *value, std::size_t old) {
  static_assert(sizeof(std::atomic<std::size_t>) == sizeof(std::size_t), "waited on in place");
  if (value->load() != old) return;
  WaitOnAddress((volatile void *)value, &old, sizeof old, INFINITE);
}

void wake_waiter(std::atomic<std::size_t> *value) { WakeByAddressSingle((void *)value); }

}  // namespace kelvara
