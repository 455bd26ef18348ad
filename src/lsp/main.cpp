// kelvara-lsp: the language server, over standard input and output.
//   kelvara-lsp [--stdio] [--max-message-bytes N]
// Messages are read on a thread of their own, so that a cancellation is
// seen while an earlier request is being answered; they are answered in
// order on the main thread.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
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
    t_content_kind kind;  // of a message read whole
    json msg;             // a message's value (its id alone when too deep)
  };
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<t_item> items;

  // Where memory has run out even for that, the message is let go and
  // the note that memory ran out put in its place, once there is room.
  void put(t_item item) {
    for (;;) {
      try {
        std::lock_guard<std::mutex> lock(mutex);
        items.push_back(std::move(item));
        break;
      } catch (const std::bad_alloc &) {
        release(item.msg);
        if (item.what == READ_MESSAGE) item.what = READ_NO_MEMORY;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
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

// Memory kept aside for the moment it runs out: the new-handler lets it go,
// so that what unwinds then (a JSON value's destructor allocates) and the
// error answer find room, and takes it again once the message is answered.
// operator new calls a new-handler by a plain pointer, hence the block's
// place in a static.
std::atomic<void *> reserve_block{nullptr};
const std::size_t RESERVE_BYTES = 32u << 20;

void give_back_reserve() {
  void *block = reserve_block.exchange(nullptr);
  if (!block) throw std::bad_alloc();
  std::free(block);
}

void renew_reserve() {
  if (reserve_block.load()) return;
  void *block = std::malloc(RESERVE_BYTES);
  void *none = nullptr;
  if (block && !reserve_block.compare_exchange_strong(none, block)) std::free(block);
}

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
  renew_reserve();
  std::set_new_handler(give_back_reserve);

  bool output_lost = false;
  t_server server([&](const std::string &content) {
    if (output_lost) return;
    // The header apart: a long answer is not copied to put it in front.
    output_lost = !write_all("Content-Length: " + std::to_string(content.size()) + "\r\n\r\n") || !write_all(content);
  });
  t_inbox inbox;
  std::jthread reader([&] {
    t_message_reader in(
        [](char *buf, std::size_t n) -> long { return read_standard_input(buf, n); },
        max_message);
    std::string content;
    for (;;) {
      const t_read_result r = in.next(&content);
      if (r != READ_MESSAGE) {
        inbox.put({r, CONTENT_JSON, json()});
        if (r == READ_END) return;
        continue;
      }
      t_inbox::t_item item{r, CONTENT_JSON, json()};
      try {
        item.kind = parse_content(content, &item.msg);
        std::string().swap(content);
        // A request is noted, and a cancellation counts, from the moment it
        // is read.
        const json &msg = item.msg;
        if (item.kind == CONTENT_JSON && msg.is_object() && msg.contains("method") && msg["method"].is_string()) {
          const json id = request_id(msg);
          if (!id.is_null()) server.note_request(id);
          if (msg["method"] == "$/cancelRequest" && msg.contains("params") && msg["params"].is_object() &&
              msg["params"].contains("id"))
            server.cancel(msg["params"]["id"]);
        }
      } catch (const std::bad_alloc &) {
        std::string().swap(content);
        release(item.msg);
        item.what = READ_NO_MEMORY;
      }
      inbox.put(std::move(item));
    }
  });
  bool input_ended = false;
  for (;;) {
    t_inbox::t_item item = inbox.take();
    if (item.what == READ_END) {
      input_ended = true;
      break;
    }
    try {
      if (item.what != READ_MESSAGE)
        server.handle_read_failure(item.what);
      else if (item.kind == CONTENT_NOT_JSON)
        server.handle_not_json();
      else if (item.kind == CONTENT_TOO_DEEP)
        server.handle_too_deep(request_id(item.msg));
      else
        server.handle(std::move(item.msg));
    } catch (const std::bad_alloc &) {
      // Requests answer this themselves; here only what came before them.
      try {
        server.handle_no_memory(nullptr);
      } catch (const std::bad_alloc &) {
      }
    }
    release(item.msg);
    renew_reserve();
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
