// The server driven in memory: cancellation of a request while its
// document is coloured.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/server.h"

using namespace kelvara;

namespace {

// A script long enough that colouring it takes a while.
std::string long_script() {
  std::string s = "alias big {\r\n";
  for (int k = 0; k < 20000; k++) s += "  echo -a $me %x @w | if (1) { halt }\r\n";
  return s + "}\r\n";
}

json message(const std::string &method, const json &params, const json &id = json()) {
  json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
  if (!id.is_null()) m["id"] = id;
  return m;
}

struct t_session {
  std::vector<json> answers;
  t_server server{[this](const std::string &content) { answers.push_back(json::parse(content)); }};

  // An initialized server without diagnostics, so that a document is only
  // coloured when a request asks for it, with the script open as file:///big.mrc.
  t_session() {
    server.set_folder_index(false);
    server.handle(message(
        "initialize", {{"capabilities", json::object()}, {"initializationOptions", {{"diagnostics", false}}}}, 0));
    server.handle(message("initialized", json::object()));
    const json doc = {{"uri", "file:///big.mrc"}, {"version", 1}, {"text", long_script()}};
    server.handle(message("textDocument/didOpen", {{"textDocument", doc}}));
    answers.clear();
  }
  json tokens_request(const json &id) {
    return message("textDocument/semanticTokens/full", {{"textDocument", {{"uri", "file:///big.mrc"}}}}, id);
  }
};

TEST(Analysis, ARaisedStopFlagEndsTheColouring) {
  const std::string text = long_script();
  const t_lines lines = split_lines(text);
  const t_source src{&text, &lines, false};
  std::atomic<bool> stop{true};
  t_analysis stopped, whole, unstopped;
  EXPECT_FALSE(analyse(src, &stopped, &stop));
  stop = false;
  EXPECT_TRUE(analyse(src, &whole, &stop));
  EXPECT_TRUE(analyse(src, &unstopped, nullptr));
  EXPECT_EQ(whole.colouring.category, unstopped.colouring.category);
  EXPECT_EQ(whole.symbols.size(), 1u);
}

// A cancellation from another thread while the request is answered (the
// canceller tries until the server has taken the request: a cancellation of
// a request not yet read counts for nothing) ends the colouring; the
// answer is RequestCancelled, and the next request is answered in full.
TEST(Server, ACancellationWhileColouringIsAnsweredRequestCancelled) {
  t_session s;
  std::atomic<bool> answered{false};
  std::thread canceller([&] {
    while (!answered.load()) s.server.cancel(7);
  });
  s.server.handle(s.tokens_request(7));
  answered = true;
  canceller.join();
  ASSERT_EQ(s.answers.size(), 1u);
  EXPECT_EQ(s.answers[0]["id"], 7);
  EXPECT_EQ(s.answers[0]["error"]["code"], ERR_REQUEST_CANCELLED);

  s.server.handle(s.tokens_request(8));
  ASSERT_EQ(s.answers.size(), 2u);
  ASSERT_TRUE(s.answers[1].contains("result"));
  t_session fresh;
  fresh.server.handle(fresh.tokens_request(8));
  EXPECT_EQ(s.answers[1]["result"]["data"], fresh.answers.at(0)["result"]["data"]);
}

TEST(Server, CancellationsOfRequestsNotPendingCountForNothing) {
  t_session s;
  // Before the request was read, and after it was answered: ignored.
  s.server.cancel(7);
  s.server.handle(message("$/cancelRequest", {{"id", 7}}));
  s.server.handle(s.tokens_request(7));
  s.server.handle(message("$/cancelRequest", {{"id", 7}}));
  s.server.handle(s.tokens_request(7));
  ASSERT_EQ(s.answers.size(), 2u);
  EXPECT_TRUE(s.answers[0].contains("result"));
  EXPECT_TRUE(s.answers[1].contains("result"));
  // Read (noted), then cancelled before it is answered.
  s.server.note_request("s");
  s.server.cancel("s");
  s.server.handle(s.tokens_request("s"));
  EXPECT_EQ(s.answers.back()["error"]["code"], ERR_REQUEST_CANCELLED);
}

}  // namespace
