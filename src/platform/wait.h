// Waiting for another thread to move a value on: the machine's wait and
// wake (a futex where there is one). A build without threads has a form
// that never blocks, as nothing there waits for another thread.
#pragma once

#include <atomic>
#include <cstddef>

namespace kelvara {

// Blocks while *value holds old, until wake_waiter is called for it; may
// return early, so callers check the value again.
void wait_while(const std::atomic<std::size_t> *value, std::size_t old);
// Wakes a thread waiting in wait_while on value.
void wake_waiter(std::atomic<std::size_t> *value);

}  // namespace kelvara
