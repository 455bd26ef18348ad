// Threads that take numbered jobs: started before their jobs are known, so
// that starting them overlaps what the caller does meanwhile, then given
// the jobs once and joined when every job is done. The caller's thread is
// one of the workers. Where a worker starts and how it waits for its jobs
// is the machine's business and stays inside.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kelvara {

class t_worker_pool {
 public:
  // Starts up to `threads` workers besides the caller's thread; fewer when
  // the system gives no more (the others then do the work).
  explicit t_worker_pool(int threads);
  // Lets the workers go without jobs when run was never called.
  ~t_worker_pool();
  t_worker_pool(const t_worker_pool &) = delete;
  t_worker_pool &operator=(const t_worker_pool &) = delete;

  // Runs job(k) once for each k in [0, count) on the workers and the
  // caller's thread, each taking the next job as it finishes one; returns
  // when every job is done and the workers are gone. Called once.
  void run(std::size_t count, const std::function<void(std::size_t)> &job);

 private:
  struct t_state;
  std::unique_ptr<t_state> state_;
};

}  // namespace kelvara
