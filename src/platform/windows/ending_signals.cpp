// The Windows form of platform/ending_signals.h. Ctrl+C, Ctrl+Break, a
// closed console window, a logoff or a shutdown reach the process as a
// console control event, on a thread of its own; the temporary files are
// made so that they can be removed while still open (shared for deletion),
// and are removed before the process ends with the code a Ctrl+C gives.
#include "platform/ending_signals.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/windows/wide.h"

namespace kelvara {

namespace {

// The temporary files to remove when the process is ended. A slot is
// free, taken (its file being made) or watched.
enum { TEMP_SLOTS = 64 };
enum { SLOT_FREE, SLOT_TAKEN, SLOT_WATCHED };
std::wstring temp_paths[TEMP_SLOTS];
std::atomic<int> temp_state[TEMP_SLOTS];

// The number of holds, whether an event waits for the last hold to go, and
// whether the process has begun to end, in one word (as on POSIX).
enum : unsigned { HOLDS_MASK = 0xFFFF, HELD = 1u << 16, DYING = 1u << 24 };
std::atomic<unsigned> ending{0};

// A taken slot belongs to a thread making its file; that file is watched
// or given up within moments, so the clean-up waits for it, up to
// TEMP_WAIT_MS.
enum { TEMP_WAIT_MS = 2000 };

void remove_temps() {
  for (int slot = 0; slot < TEMP_SLOTS; slot++) {
    for (int waited = 0; temp_state[slot].load() == SLOT_TAKEN && waited < TEMP_WAIT_MS; waited++) Sleep(1);
    // Open with deletion shared: gone once its handles are, as the process ends.
    if (temp_state[slot].load() == SLOT_WATCHED) DeleteFileW(temp_paths[slot].c_str());
  }
}

[[noreturn]] void die() {
  ending.fetch_or(DYING);
  remove_temps();
  TerminateProcess(GetCurrentProcess(), CONTROL_C_EXIT);  // as Ctrl+C ends a process
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI on_control_event(DWORD) {
  unsigned now = ending.load();
  for (;;) {
    if (now & DYING) return TRUE;  // the process ends already
    if ((now & HOLDS_MASK) == 0) break;
    if (ending.compare_exchange_weak(now, now | HELD)) return TRUE;  // the last release ends it
  }
  die();
}

int take_slot() {
  for (;;) {
    for (int slot = 0; slot < TEMP_SLOTS; slot++) {
      int free_slot = SLOT_FREE;
      if (temp_state[slot].compare_exchange_strong(free_slot, SLOT_TAKEN)) return slot;
    }
    Sleep(1);
  }
}

// The characters that replace the template's XXXXXX.
const char name_chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

void arm_ending_signals() {
  static const bool armed = SetConsoleCtrlHandler(on_control_event, TRUE);
  (void)armed;
}

int temp_create(std::string *tmpl, int *slot) {
  if (tmpl->size() < 6 || tmpl->compare(tmpl->size() - 6, 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  const int taken = take_slot();
  if (ending.load() & DYING) {
    temp_state[taken].store(SLOT_FREE);
    errno = EINTR;
    return -1;
  }
  errno = 0;
  static std::atomic<unsigned long long> counter{0};
  unsigned long long seed = GetTickCount64() ^ ((unsigned long long)GetCurrentProcessId() << 32);
  for (int tries = 0; tries < 100; tries++) {
    unsigned long long x = seed + 0x9E3779B97F4A7C15ull * ++counter;
    for (std::size_t k = tmpl->size() - 6; k < tmpl->size(); k++, x /= 36) (*tmpl)[k] = name_chars[x % 36];
    temp_paths[taken] = wide_of_utf8(tmpl->c_str());
    HANDLE h = CreateFileW(temp_paths[taken].c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
      break;
    }
    int fd = _open_osfhandle((intptr_t)h, _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      DeleteFileW(temp_paths[taken].c_str());
      break;
    }
    temp_state[taken].store(SLOT_WATCHED);
    *slot = taken;
    return fd;
  }
  if (errno == 0) errno = EEXIST;
  temp_state[taken].store(SLOT_FREE);
  return -1;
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
  unsigned now = ending.load(), want;
  do {
    want = now - 1;
    if ((want & HOLDS_MASK) == 0) want &= ~HELD;
  } while (!ending.compare_exchange_weak(now, want));
  if ((now & HOLDS_MASK) == 1 && (now & HELD)) die();
}

}  // namespace kelvara
