// kelvara-lsp: the language server, over standard input and output.
//   kelvara-lsp [--stdio] [--max-message-bytes N]
// Messages are read on a thread of their own, so that a cancellation is
// seen while an earlier request is being answered; they are answered in
// order on the main thread.
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "lsp/colouring.h"
#include "lsp/message_reader.h"
#include "lsp/server.h"
#include "platform/program_start.h"
#include "platform/standard_streams.h"

using namespace kelvara;

static const char usage[] =
    "usage: kelvara-lsp [--stdio] [--max-message-bytes N]\n"
    "A language server for mIRC scripts on standard input and output.\n";

// The largest message content taken, by default.
static const std::size_t DEFAULT_MAX_MESSAGE = 64u << 20;

namespace {

struct t_inbox {
  struct t_item {
    t_read_result what;
    json msg;  // discarded when the content was not JSON
  };
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<t_item> items;

  void put(t_item item) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      items.push_back(std::move(item));
    }
    ready.notify_one();
  }
  t_item take() {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return !items.empty(); });
    t_item item = std::move(items.front());
    items.pop_front();
    return item;
  }
};

bool write_all(const std::string &s) { return write_standard_output(s.data(), s.size()); }

}  // namespace

int main(int argc, char **argv) {
  start_program(&argc, &argv);
  std::size_t max_message = DEFAULT_MAX_MESSAGE;
  for (int k = 1; k < argc; k++) {
    if (!std::strcmp(argv[k], "--stdio")) continue;
    if (!std::strcmp(argv[k], "--max-message-bytes") && k + 1 < argc) {
      char *end = nullptr;
      const unsigned long long v = std::strtoull(argv[++k], &end, 10);
      if (*end == 0 && v > 0) {
        max_message = (std::size_t)v;
        continue;
      }
    } else if (!std::strcmp(argv[k], "--version")) {
      std::printf("kelvara-lsp %s\n", library_version());
      return 0;
    } else if (!std::strcmp(argv[k], "--help")) {
      std::fputs(usage, stdout);
      return 0;
    }
    std::fputs(usage, stderr);
    return 2;
  }
  // Started at a console (a double-click on Windows): it waits for an editor.
  if (is_terminal(stdin))
    std::fputs("kelvara-lsp: a language server: it waits for an editor's messages on standard input "
               "(--help for more)\n",
               stderr);
  // A client that went away shows as a failed write, which ends the server.
  ignore_broken_pipes();

  bool output_lost = false;
  t_server server([&](const std::string &content) {
    if (output_lost) return;
    output_lost = !write_all("Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content);
  });
  t_inbox inbox;
  std::thread reader([&] {
    t_message_reader in(
        [](char *buf, std::size_t n) -> long { return read_standard_input(buf, n); },
        max_message);
    std::string content;
    for (;;) {
      const t_read_result r = in.next(&content);
      if (r != READ_MESSAGE) {
        inbox.put({r, json()});
        if (r == READ_END) return;
        continue;
      }
      json msg = json::parse(content, nullptr, false);
      // A request is noted, and a cancellation counts, from the moment it
      // is read.
      if (msg.is_object() && msg.contains("method") && msg["method"].is_string()) {
        const json &id = msg.contains("id") ? msg["id"] : json();
        if (id.is_number_integer() || id.is_string()) server.note_request(id);
        if (msg["method"] == "$/cancelRequest" && msg.contains("params") && msg["params"].is_object() &&
            msg["params"].contains("id"))
          server.cancel(msg["params"]["id"]);
      }
      inbox.put({r, std::move(msg)});
    }
  });
  bool input_ended = false;
  for (;;) {
    t_inbox::t_item item = inbox.take();
    if (item.what == READ_END) {
      input_ended = true;
      break;
    }
    if (item.what != READ_MESSAGE)
      server.handle_read_failure(item.what);
    else if (item.msg.is_discarded())
      server.handle_not_json();
    else
      server.handle(item.msg);
    if (server.exited() || output_lost) break;
  }
  // A reader that told of the input's end has returned, or is about to: it
  // is joined, so that no thread is still ending while the process ends
  // (Wine then kills the process, and its exit code is lost). Otherwise it
  // may wait on input for good, and is left to the process's end.
  if (input_ended)
    reader.join();
  else
    reader.detach();
  std::fflush(stdout);
  std::_Exit(server.exited() ? server.exit_code() : (output_lost ? 1 : server.exit_code()));
}
