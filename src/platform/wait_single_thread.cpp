// wait_while and wake_waiter for a build without threads (the WebAssembly
// module): no other thread can move a value on, and nothing waits there,
// since a writer is given its run once the run has ended.
#include "platform/wait.h"

namespace kelvara {

void wait_while(const std::atomic<std::size_t> *, std::size_t) {}

void wake_waiter(std::atomic<std::size_t> *) {}

}  // namespace kelvara
