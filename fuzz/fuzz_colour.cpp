// libFuzzer target: one colouring run per input, checked beside the
// sanitizers by check_run (text unchanged, spans inside the text, the log
// closed once with nothing after, a second run the same).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelvara/load.h"
#include "run_check.h"

using namespace kelvara;

// A log file of our own in a fresh directory under TMPDIR.
static std::string make_log_path() {
  const char *tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvara-fuzz-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("kelvara-fuzz: mkdtemp");
    std::abort();
  }
  return tmpl + "/debug.txt";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string log_path = make_log_path();
  if (size > LOAD_MAX) return 0;
  std::string err = check_run((const char *)data, size, log_path.c_str());
  if (!err.empty()) {
    std::fprintf(stderr, "kelvara-fuzz: %s\n", err.c_str());
    std::abort();
  }
  return 0;
}
