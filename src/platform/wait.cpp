#include "platform/wait.h"

namespace kelvara {

void wait_while(const std::atomic<std::size_t> *value, std::size_t old) { value->wait(old); }

void wake_waiter(std::atomic<std::size_t> *value) { value->notify_one(); }

}  // namespace kelvara
