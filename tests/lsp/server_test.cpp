// The server driven in memory: cancellation of a request while its
// document is coloured, definitions, refusals, the workspace index.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

namespace {

// An initialized server without diagnostics, the workspace folder at root
// (none when empty).
struct t_plain_session {
  std::vector<json> answers;
  t_server server{[this](const std::string &content) { answers.push_back(json::parse(content)); }};
  explicit t_plain_session(const std::string &root = "") {
    json params = {{"capabilities", json::object()}, {"initializationOptions", {{"diagnostics", false}}}};
    if (!root.empty()) params["rootUri"] = path_to_uri(root);
    server.set_folder_index(!root.empty());
    server.handle(message("initialize", params, 0));
    server.handle(message("initialized", json::object()));
    answers.clear();
  }
  // The answer to a request.
  json ask(const std::string &method, const json &params) {
    answers.clear();
    server.handle(message(method, params, 99));
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? json() : answers.back();
  }
};

// Definitions of dotted alias names: an identifier's dotted name is the
// alias of that name where one is defined, else the alias before its
// property.
TEST(Server, DefinitionOfDottedAliasNames) {
  const std::string text =
      "alias -l foo.bar { return 1 }\r\n"  // 0
      "alias foo { return 2 }\r\n"         // 1
      "alias a.b.c { return 3 }\r\n"       // 2
      "alias -l Tabs.get { return 4 }\r\n" // 3
      "alias caller {\r\n"                 // 4
      "  echo -a $foo.bar(1)\r\n"          // 5
      "  echo -a $foo(1).bar\r\n"          // 6
      "  echo -a $foo.len\r\n"             // 7
      "  echo -a $a.b.c\r\n"               // 8
      "  echo -a $a.b.c.d(2)\r\n"          // 9
      "  echo -a $tabs.GET(x)\r\n"         // 10
      "  foo.bar x\r\n"                    // 11
      "  echo -a $nothing.here(1)\r\n"     // 12
      "}\r\n";
  t_plain_session s;
  s.server.handle(message("textDocument/didOpen",
                          {{"textDocument", {{"uri", "file:///d.mrc"}, {"version", 1}, {"text", text}}}}));
  struct {
    const char *what;
    int line, character;
    int defined_at;  // the line of the alias found, or -1 for none
  } rows[] = {
      {"a dotted alias called with arguments", 5, 12, 0},
      {"the alias whose result has a property", 6, 12, 1},
      {"a property where no dotted alias has the name", 7, 12, 1},
      {"two dots, no arguments", 8, 12, 2},
      {"the longest defined name before a property", 9, 14, 2},
      {"letter case aside", 10, 13, 3},
      {"a dotted command word", 11, 4, 0},
      {"no alias of any of the names", 12, 12, -1},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const json got = s.ask("textDocument/definition", {{"textDocument", {{"uri", "file:///d.mrc"}}},
                                                       {"position", {{"line", row.line}, {"character", row.character}}}});
    ASSERT_TRUE(got.contains("result")) << got.dump();
    if (row.defined_at < 0) {
      EXPECT_EQ(got["result"], json::array());
      continue;
    }
    ASSERT_EQ(got["result"].size(), 1u) << got.dump();
    EXPECT_EQ(got["result"][0]["range"]["start"]["line"], row.defined_at);
  }
}

// Nesting past the limit is refused, with the request's id where it has a
// plain one, before any value is copied or echoed; the server goes on.
TEST(Server, DeeplyNestedMessagesAreRefusedAndTheServerGoesOn) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const auto nested_objects = [](int depth) {
    std::string s;
    for (int k = 0; k < depth; k++) s += "{\"a\":";
    return s + "1" + std::string(depth, '}');
  };
  const std::string request_head = "{\"jsonrpc\":\"2.0\",\"method\":\"workspace/symbol\",";
  struct {
    const char *what;
    std::string content;
    json answer;  // the id of the refusal, or "result" for an answer
  } rows[] = {
      {"an id 100000 deep", request_head + "\"id\":" + nested(100000) + ",\"params\":{}}", nullptr},
      {"params 100000 deep", request_head + "\"id\":7,\"params\":{\"query\":" + nested(100000) + "}}", 7},
      {"objects 50000 deep, id after them", request_head + "\"params\":" + nested_objects(50000) + ",\"id\":\"s\"}", "s"},
      {"a notification 100000 deep", "{\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":" + nested(100000) + "}", nullptr},
      {"a message that is nothing but nesting", nested(100000), nullptr},
      {"one past the limit", request_head + "\"id\":8,\"params\":{\"x\":" + nested(MAX_JSON_DEPTH - 1) + "}}", 8},
      {"nesting up to the limit is a request", request_head + "\"id\":9,\"params\":{\"x\":" + nested(MAX_JSON_DEPTH - 2) + "}}",
       "result"},
  };
  t_plain_session s;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    s.answers.clear();
    s.server.handle_content(row.content);
    ASSERT_EQ(s.answers.size(), 1u);
    if (row.answer == "result") {
      EXPECT_TRUE(s.answers[0].contains("result")) << s.answers[0].dump();
      continue;
    }
    EXPECT_EQ(s.answers[0]["id"], row.answer);
    EXPECT_EQ(s.answers[0]["error"]["code"], ERR_INVALID_REQUEST);
    EXPECT_NE(s.answers[0]["error"]["message"].get<std::string>().find("nested deeper"), std::string::npos);
  }
  EXPECT_TRUE(s.ask("workspace/symbol", {{"query", ""}}).contains("result"));
}

}  // namespace

namespace {

// The workspace index takes the scripts inside the workspace folder, through
// links that stay in it, and none that a link leads to outside it.
TEST(Server, TheWorkspaceIndexSkipsLinksOutOfTheFolder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("kelvara-lsp-links-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::remove_all(root);
  fs::create_directories(root / "ws" / "sub");
  fs::create_directories(root / "outside");
  const auto write = [](const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; };
  write(root / "ws" / "a.mrc", "alias inside { }\r\n");
  write(root / "ws" / "sub" / "real.mrc", "alias linked_in { }\r\n");
  write(root / "outside" / "secret.mrc", "alias secret { }\r\n");
  fs::create_symlink("sub/real.mrc", root / "ws" / "link_in.mrc");
  fs::create_symlink("../outside/secret.mrc", root / "ws" / "link_out.mrc");
  fs::create_symlink(root / "outside" / "secret.mrc", root / "ws" / "absolute_out.mrc");
  fs::create_symlink("../outside", root / "ws" / "folder_out");
  fs::create_symlink("nowhere.mrc", root / "ws" / "dangling.mrc");
  fs::create_directory_symlink("ws", root / "ws_link");

  const std::vector<std::string> want = {"inside a.mrc", "linked_in link_in.mrc", "linked_in real.mrc"};
  for (const char *folder : {"ws", "ws_link"}) {
    SCOPED_TRACE(folder);
    t_plain_session s((root / folder).string());
    const json got = s.ask("workspace/symbol", {{"query", ""}});
    std::vector<std::string> found;
    for (const json &sym : got.at("result")) {
      const std::string uri = sym["location"]["uri"];
      found.push_back(sym["name"].get<std::string>() + " " + uri.substr(uri.rfind('/') + 1));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, want);
  }
  fs::remove_all(root);
}

}  // namespace
