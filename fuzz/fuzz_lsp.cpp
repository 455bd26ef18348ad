// The language server's message reader and its answers under libFuzzer:
// the input is a byte stream as a client would send it, read in pieces of
// varying size, every message answered. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lsp/message_reader.h"
#include "lsp/server.h"

using namespace kelvara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The first byte sets the size of the pieces the stream comes in.
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string bytes((const char *)data + 1, size - 1);
  std::size_t at = 0;
  t_message_reader reader(
      [&](char *buf, std::size_t n) -> long {
        const std::size_t k = std::min({n, piece, bytes.size() - at});
        std::memcpy(buf, bytes.data() + at, k);
        at += k;
        return (long)k;
      },
      1 << 20);
  std::size_t answered = 0;
  t_server server([&](const std::string &content) { answered += content.size(); });
  server.set_folder_index(false);  // a root URI from the input must not walk this machine's files
  std::string content;
  for (;;) {
    const t_read_result r = reader.next(&content);
    if (r == READ_END) break;
    if (r == READ_MESSAGE)
      server.handle_content(content);
    else
      server.handle_read_failure(r);
    if (server.exited()) break;
  }
  return 0;
}
