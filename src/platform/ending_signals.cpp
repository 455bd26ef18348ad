#include "platform/ending_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kelvara {

namespace {

// The temporary files to remove when a signal ends the process. A signal
// handler reaches no other state, so these stay process-wide. A slot is
// free, taken (its path being written) or watched.
enum { TEMP_SLOTS = 64, TEMP_PATH_MAX = 4096 };
enum { SLOT_FREE, SLOT_TAKEN, SLOT_WATCHED };
char temp_paths[TEMP_SLOTS][TEMP_PATH_MAX];
std::atomic<int> temp_state[TEMP_SLOTS];
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");

// The process's state towards ending signals, in one word so that a
// handler and the other threads agree on one order: the number of holds,
// the signal waiting for the last hold to go (HELD_SHIFT up), and whether a
// signal has begun to end the process.
enum : unsigned { HOLDS_MASK = 0xFFFF, HELD_SHIFT = 16, HELD_MASK = 0xFF << HELD_SHIFT, DYING = 1u << 24 };
std::atomic<unsigned> ending{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "read by a signal handler");

// The signals whose default action ends the process and that a program
// may catch (SIGXFSZ is ignored by the renderer: a write fails instead).
const int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// A slot that is taken belongs to another thread creating its file with
// the ending signals blocked; that file is watched or given up within
// moments, so the clean-up waits for it, up to TEMP_WAIT_MS, rather than
// leave it behind.
enum { TEMP_WAIT_MS = 2000 };

void remove_temps() {
  for (int slot = 0; slot < TEMP_SLOTS; slot++) {
    for (int waited = 0; temp_state[slot].load() == SLOT_TAKEN && waited < TEMP_WAIT_MS; waited++) {
      struct timespec ms = {0, 1000000};
      nanosleep(&ms, nullptr);
    }
    if (temp_state[slot].load() == SLOT_WATCHED) unlink(temp_paths[slot]);
  }
}

// Marks the process as dying (from then on no temporary file is made),
// removes the temporary files and ends the process with sig.
void die_of(int sig) {
  ending.fetch_or(DYING);
  remove_temps();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  raise(sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);  // outside a handler: delivered now
}

void on_ending_signal(int sig) {
  unsigned now = ending.load();
  for (;;) {
    if (now & DYING) return;  // another thread ends the process already
    if ((now & HOLDS_MASK) == 0) break;
    // Held: the last release ends the process with this signal.
    unsigned want = (now & ~HELD_MASK) | ((unsigned)sig << HELD_SHIFT);
    if (ending.compare_exchange_weak(now, want)) return;
  }
  die_of(sig);
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : ending_signals) sigaddset(&set, sig);
  return set;
}

// Takes a free slot; with more files being written than slots, waits for
// one to be given back.
int take_slot() {
  for (;;) {
    for (int slot = 0; slot < TEMP_SLOTS; slot++) {
      int free_slot = SLOT_FREE;
      if (temp_state[slot].compare_exchange_strong(free_slot, SLOT_TAKEN)) return slot;
    }
    struct timespec wait = {0, 100000};
    nanosleep(&wait, nullptr);
  }
}

}  // namespace

void arm_ending_signals() {
  static const bool armed = [] {  // once, whichever thread comes first
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_ending_signal;
    sa.sa_mask = ending_set();
    for (int sig : ending_signals) {
      struct sigaction old;
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      sigaction(sig, &sa, nullptr);
    }
    return true;
  }();
  (void)armed;
}

int temp_create(std::string *tmpl, int *slot) {
  if (tmpl->size() >= TEMP_PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // No signal in this thread while it holds a slot that is not watched:
  // from taking it to the file's being watched. A handler on another
  // thread marks the process dying before it looks at the slots: either
  // it sees this slot taken and waits for it, or this thread sees the
  // mark and makes no file.
  sigset_t block = ending_set(), old;
  pthread_sigmask(SIG_BLOCK, &block, &old);
  int taken = take_slot();
  int fd = -1, e = EINTR;
  if (!(ending.load() & DYING)) {
    fd = mkostemp(tmpl->data(), O_CLOEXEC);
    e = errno;
  }
  if (fd >= 0) {
    std::memcpy(temp_paths[taken], tmpl->c_str(), tmpl->size() + 1);
    temp_state[taken].store(SLOT_WATCHED);
    *slot = taken;
  } else {
    temp_state[taken].store(SLOT_FREE);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return fd;
}

void temp_forget(int *slot) {
  if (*slot >= 0) temp_state[*slot].store(SLOT_FREE);
  *slot = -1;
}

bool hold_ending_signals() {
  unsigned now = ending.load();
  do {
    if (now & DYING) return false;
  } while (!ending.compare_exchange_weak(now, now + 1));
  return true;
}

void release_ending_signals() {
  // The signal that came meanwhile is taken by the last release.
  sigset_t block = ending_set(), old;
  pthread_sigmask(SIG_BLOCK, &block, &old);
  unsigned now = ending.load(), want;
  do {
    want = now - 1;
    if ((want & HOLDS_MASK) == 0) want &= ~HELD_MASK;
  } while (!ending.compare_exchange_weak(now, want));
  const int held = (now & HOLDS_MASK) == 1 ? (int)((now & HELD_MASK) >> HELD_SHIFT) : 0;
  if (held) die_of(held);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace kelvara
