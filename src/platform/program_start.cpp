// The POSIX forms: the streams are bytes and the arguments UTF-8 (or what
// the user's locale makes them) already; only the signals that a failed
// write would raise are set aside.
#include "platform/program_start.h"

#include <signal.h>

namespace kelvara {

void start_program(int *, char ***) {}

void ignore_broken_pipes() { signal(SIGPIPE, SIG_IGN); }

void ignore_file_size_limit() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace kelvara
