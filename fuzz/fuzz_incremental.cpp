// libFuzzer target: a script and a sequence of edits on it, made on an
// incremental colouring; after each edit its categories must be a whole
// run's of the new text (check_incremental_edit).
//   input: one byte for the lines between checkpoints, two for the script's
//   length (modulo what is left), the script, then edits: offset (2 bytes),
//   removed (1 byte), inserted length (1 byte), the inserted bytes. Any
//   script makes a seed: part of it is read as the script, the rest as
//   edits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelvara/incremental.h"
#include "run_check.h"

using namespace kelvara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const int every = data[0] % 16 + 1;
  const std::string in((const char *)data + 3, size - 3);
  const std::size_t script_len = (std::size_t)(data[1] | data[2] << 8) % (in.size() + 1);
  const std::string script = in.substr(0, script_len);
  t_incremental *inc = incremental_new(every);
  if (!inc || incremental_set_text(inc, script.data(), (int)script.size()) != 0) std::abort();
  std::string err = differs_from_whole_run(inc);
  for (std::size_t p = script_len; err.empty() && p + 4 <= in.size();) {
    const unsigned char *e = (const unsigned char *)in.data() + p;
    const int len = incremental_length(inc);
    const int offset = (e[0] | e[1] << 8) % (len + 1);
    const int removed = e[2] % (len - offset + 1);
    const std::size_t n = std::min<std::size_t>(e[3] % 16, in.size() - p - 4);
    err = check_incremental_edit(inc, offset, removed, in.substr(p + 4, n));
    p += 4 + n;
  }
  incremental_free(inc);
  if (!err.empty()) {
    std::fprintf(stderr, "kelvara-incremental-fuzz: %s\n", err.c_str());
    std::abort();
  }
  return 0;
}
