#include "platform/worker_pool.h"

#if KELVARA_LINUX_CALLS
#include <pthread.h>
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvara {

namespace {

#if KELVARA_LINUX_CALLS
// Where the workers start, with Linux's calls (KELVARA_LINUX_CALLS, set by
// the build). A new thread would start on its creator's core and may share
// it for milliseconds before the scheduler moves it (seen in a virtual
// machine: the whole start of a batch on one core while the other idled),
// so each worker is put on another core the process may use as soon as it
// exists, and let go anywhere once its jobs are given.
class t_placement {
 public:
  t_placement() {
    here_ = sched_getcpu();
    placed_ = here_ >= 0 && sched_getaffinity(0, sizeof allowed_, &allowed_) == 0;
    cpu_ = here_;
  }
  // Puts the new thread on the next core after the last one used.
  void start_elsewhere(std::jthread &t) {
    if (!placed_) return;
    cpu_ = next_core(cpu_);
    if (cpu_ < 0) return;
    cpu_set_t first;
    CPU_ZERO(&first);
    CPU_SET(cpu_, &first);
    pthread_setaffinity_np(t.native_handle(), sizeof first, &first);
  }
  // Lets the thread go on any core the process may use.
  void free(std::jthread &t) {
    if (placed_) pthread_setaffinity_np(t.native_handle(), sizeof allowed_, &allowed_);
  }

 private:
  // The next core after `from` that the process may use, other than the
  // creator's; -1 when there is none.
  int next_core(int from) const {
    for (int step = 1; step <= CPU_SETSIZE; step++) {
      int cpu = (from + step) % CPU_SETSIZE;
      if (cpu != here_ && CPU_ISSET(cpu, &allowed_)) return cpu;
    }
    return -1;
  }
  cpu_set_t allowed_;  // the cores the process may use
  int here_ = -1;
  int cpu_ = -1;
  bool placed_ = false;
};
#else
// Elsewhere the system places the threads.
class t_placement {
 public:
  void start_elsewhere(std::jthread &) {}
  void free(std::jthread &) {}
};
#endif

// How long a worker spins for its jobs before it sleeps: on an idle core,
// a thread that sleeps may take a millisecond or two to wake (in a virtual
// machine), as long as the caller's preparation before the jobs takes.
constexpr std::chrono::milliseconds SPIN_FOR_JOBS{20};

}  // namespace

struct t_worker_pool::t_state {
  std::vector<std::jthread> threads;
  t_placement placement;
  std::mutex lock;
  std::condition_variable given_cv;
  std::atomic<bool> given{false};
  std::size_t count = 0;
  std::function<void(std::size_t)> job;
  std::atomic<std::size_t> next{0};

  void take_jobs() {
    const auto spin_until = std::chrono::steady_clock::now() + SPIN_FOR_JOBS;
    while (!given.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spin_until) {
    }
    {
      std::unique_lock<std::mutex> hold(lock);
      given_cv.wait(hold, [this] { return given.load(); });
    }
    for (std::size_t k; (k = next.fetch_add(1)) < count;) job(k);
  }
};

t_worker_pool::t_worker_pool(int threads) : state_(new t_state) {
  state_->threads.reserve((std::size_t)std::max(threads, 0));
  for (int w = 0; w < threads; w++) {
    try {
      state_->threads.emplace_back([state = state_.get()] { state->take_jobs(); });
    } catch (const std::system_error &) {
      break;  // fewer threads to be had: the others do the work
    }
    state_->placement.start_elsewhere(state_->threads.back());
  }
}

t_worker_pool::~t_worker_pool() {
  if (!state_->given.load()) run(0, nullptr);
}

void t_worker_pool::run(std::size_t count, const std::function<void(std::size_t)> &job) {
  t_state *s = state_.get();
  {
    std::lock_guard<std::mutex> hold(s->lock);
    s->count = count;
    s->job = job;
    s->given = true;
  }
  for (std::jthread &t : s->threads) s->placement.free(t);
  s->given_cv.notify_all();
  if (count) s->take_jobs();
  s->threads.clear();  // joins them
}

}  // namespace kelvara
