// Edits through the protocol against opening the text fresh: after random
// changes (sent as an editor sends them, positions in the client's units),
// the tokens the client holds from the deltas, the symbols, the folds and
// the diagnostics must be those of a server that opens the final text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lsp/server.h"
#include "script_gen.h"

using namespace kelvara;

namespace {

json message(const std::string &method, const json &params, const json &id = json()) {
  json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
  if (!id.is_null()) m["id"] = id;
  return m;
}

const char URI[] = "file:///edited.mrc";

struct t_client {
  std::vector<json> messages;
  t_server server{[this](const std::string &content) { messages.push_back(json::parse(content)); }};

  explicit t_client(bool utf8) {
    server.set_folder_index(false);
    json caps = json::object();
    if (utf8) caps["general"] = {{"positionEncodings", {"utf-8"}}};
    server.handle(message("initialize", {{"capabilities", caps}}, 0));
    server.handle(message("initialized", json::object()));
  }
  json ask(const std::string &method, json params) {
    params["textDocument"] = {{"uri", URI}};
    messages.clear();
    server.handle(message(method, params, 1));
    for (const json &m : messages)
      if (m.contains("id")) return m.contains("result") ? m["result"] : m;
    return json();
  }
  // The diagnostics published last.
  json diagnostics() const {
    for (auto m = messages.rbegin(); m != messages.rend(); ++m)
      if (m->value("method", "") == "textDocument/publishDiagnostics") return (*m)["params"]["diagnostics"];
    return json();
  }
};

// The text as the client keeps it, and positions in it.
struct t_model {
  std::string text;
  bool utf8;

  std::vector<std::size_t> line_starts() const {
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 0; k < text.size(); k++) {
      if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') k++;
      if (text[k] == '\r' || text[k] == '\n') starts.push_back(k + 1);
    }
    return starts;
  }
  // The offset of (line, character): a character past the line's content is
  // its end, inside a character its start, a line past the last the end.
  std::size_t offset(std::int64_t line, std::int64_t character) const {
    const std::vector<std::size_t> starts = line_starts();
    if (line >= (std::int64_t)starts.size()) return text.size();
    std::size_t k = starts[(std::size_t)line];
    while (k < text.size() && text[k] != '\r' && text[k] != '\n') {
      const unsigned char b = (unsigned char)text[k];
      const std::size_t len = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      const std::int64_t units = utf8 ? (std::int64_t)len : len == 4 ? 2 : 1;
      if (units > character) break;
      character -= units;
      k += len;
    }
    return k;
  }
};

// What the edits insert: what moves the colouring's record (braces,
// comments, headers, line ends of each kind) and characters of each width.
const std::vector<std::string> &insertions() {
  static const std::vector<std::string> list = {
      "x", " ", "{", "}", "{\r\n", "\r\n}\r\n", "\r\n", "\n", "\r", "/*", "*/", "/* note\r\n", ";", "; a comment ",
      ":", "alias a {", "alias b echo 1\r\n", "on *:TEXT:*:#:{", "menu channel {\r\n", ".item:/echo 1\r\n", "$&",
      "$x(", ")", "if (", "%v", " | ", "\xc3\xa9", "\xf0\x9f\x98\x80", std::string(1, '\0'), "#group on\r\n",
      "#group end\r\n", "/*/", "\t*/ ",
  };
  return list;
}

// Applies the semantic tokens edits of a delta to data, as a client does.
void apply_edits(std::vector<std::uint32_t> *data, const json &edits) {
  for (const json &e : edits) {
    const std::size_t start = e["start"], count = e["deleteCount"];
    const std::vector<std::uint32_t> with = e.value("data", std::vector<std::uint32_t>());
    data->erase(data->begin() + (std::ptrdiff_t)start, data->begin() + (std::ptrdiff_t)(start + count));
    data->insert(data->begin() + (std::ptrdiff_t)start, with.begin(), with.end());
  }
}

// The warnings published after a change (derive_warnings, from the braces
// and the comment lines kept) are those that the whole derivation of the
// symbols and folds makes of every line.
void expect_same_warnings(const std::string &text) {
  const t_lines lines = split_lines(text);
  const t_source src{&text, &lines, false};
  t_analysis whole, warnings;
  ASSERT_TRUE(analyse(src, &whole, nullptr));
  ASSERT_TRUE(colour_source(src, &warnings, nullptr));
  derive_warnings(src, &warnings);
  ASSERT_EQ(whole.diagnostics.size(), warnings.diagnostics.size()) << text;
  for (std::size_t k = 0; k < whole.diagnostics.size(); k++) {
    EXPECT_EQ(whole.diagnostics[k].span.start, warnings.diagnostics[k].span.start) << text;
    EXPECT_EQ(whole.diagnostics[k].span.end, warnings.diagnostics[k].span.end) << text;
    EXPECT_EQ(whole.diagnostics[k].message, warnings.diagnostics[k].message) << text;
  }
}

// Random changes to script, a few to a notification, each followed by a
// delta of the tokens and checked against a fresh server.
void random_changes(const std::string &script, bool utf8, std::uint64_t seed, int steps) {
  t_client client(utf8);
  t_model model{script, utf8};
  client.server.handle(message("textDocument/didOpen",
                               {{"textDocument", {{"uri", URI}, {"version", 1}, {"text", script}}}}));
  json full = client.ask("textDocument/semanticTokens/full", json::object());
  std::vector<std::uint32_t> data = full["data"];
  std::string result_id = full["resultId"];
  std::mt19937_64 rng(seed);
  const std::vector<std::string> &ins = insertions();
  for (int step = 0; step < steps; step++) {
    json changes = json::array();
    const int count = 1 + (int)(rng() % 3 == 0 ? rng() % 3 : 0);
    std::string what;
    for (int c = 0; c < count; c++) {
      if (rng() % 200 == 0) {
        model.text = script.substr(0, rng() % (script.size() + 1));
        changes.push_back({{"text", model.text}});
        what += "[whole text] ";
        continue;
      }
      const std::int64_t lines = (std::int64_t)model.line_starts().size();
      auto position = [&] {
        const std::int64_t line = rng() % 8 == 0 ? 0 : (std::int64_t)(rng() % (std::uint64_t)(lines + 1));
        // A line's start and end most often: where line ends meet.
        const std::uint64_t where = rng() % 3;
        return std::pair<std::int64_t, std::int64_t>(line, where == 0 ? 0 : where == 1 ? 1000 : (std::int64_t)(rng() % 40));
      };
      auto start = position(), end = start;
      if (rng() % 2) {
        end.first = std::min(lines, start.first + (std::int64_t)(rng() % 3));
        end.second = (std::int64_t)(rng() % 40);
      }
      std::size_t from = model.offset(start.first, start.second), to = model.offset(end.first, end.second);
      if (to < from) {
        std::swap(start, end);
        std::swap(from, to);
      }
      std::string text = rng() % 4 == 0 ? std::string() : ins[rng() % ins.size()];
      if (rng() % 50 == 0) {
        // A byte-order mark typed at the top, or taken away.
        start = end = {0, 0};
        from = to = 0;
        text = "\xEF\xBB\xBF";
      }
      model.text.replace(from, to - from, text);
      changes.push_back({{"range",
                          {{"start", {{"line", start.first}, {"character", start.second}}},
                           {"end", {{"line", end.first}, {"character", end.second}}}}},
                         {"text", text}});
      what += changes.back().dump() + " ";
    }
    client.server.handle(message("textDocument/didChange",
                                 {{"textDocument", {{"uri", URI}, {"version", step + 2}}}, {"contentChanges", changes}}));
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    const json diagnostics = client.diagnostics();
    const json delta = client.ask("textDocument/semanticTokens/full/delta", {{"previousResultId", result_id}});
    ASSERT_TRUE(delta.contains("edits")) << delta.dump();
    apply_edits(&data, delta["edits"]);
    result_id = delta["resultId"];

    t_client fresh(utf8);
    fresh.server.handle(message("textDocument/didOpen",
                                {{"textDocument", {{"uri", URI}, {"version", step + 2}, {"text", model.text}}}}));
    ASSERT_EQ(diagnostics, fresh.diagnostics());
    expect_same_warnings(model.text);
    if (testing::Test::HasFatalFailure()) return;
    const std::vector<std::uint32_t> want = fresh.ask("textDocument/semanticTokens/full", json::object())["data"];
    ASSERT_EQ(data, want);
    ASSERT_EQ(client.ask("textDocument/documentSymbol", json::object()),
              fresh.ask("textDocument/documentSymbol", json::object()));
    ASSERT_EQ(client.ask("textDocument/foldingRange", json::object()),
              fresh.ask("textDocument/foldingRange", json::object()));
  }
}

std::string real_shaped(std::uint64_t seed, std::size_t size) {
  t_gen_opts opts = {seed, size, 0};
  std::string s;
  gen_real_script(&s, &opts, nullptr);
  return s;
}

// The script with every line end made line_end.
std::string with_line_ends(const std::string &script, const std::string &line_end) {
  std::string out;
  for (std::size_t k = 0; k < script.size(); k++) {
    if (script[k] == '\r' && k + 1 < script.size() && script[k + 1] == '\n') k++;
    if (script[k] == '\r' || script[k] == '\n')
      out += line_end;
    else
      out += script[k];
  }
  return out;
}

// Stray line ends of each kind (LF, lone CR) and NULs; bytes above ASCII
// made letters, as an editor's text is UTF-8.
std::string stray_line_ends(std::uint64_t seed, std::size_t size) {
  t_gen_opts opts = {seed, size, 80};
  std::string s;
  gen_script(&s, &opts);
  for (char &c : s)
    if ((unsigned char)c >= 0x80) c = 'x';
  return s;
}

TEST(Edits, RandomChangesGiveWhatOpeningTheTextFreshGives) {
  struct t_case {
    const char *name;
    std::string script;
    bool utf8;
    std::uint64_t seed;
    int steps;
  };
  const t_case cases[] = {
      {"real-shaped, UTF-16 positions", real_shaped(1, 6000), false, 11, 300},
      {"real-shaped, UTF-8 positions", real_shaped(2, 6000), true, 12, 200},
      {"stray LF, CR and NUL line ends", stray_line_ends(3, 5000), false, 13, 300},
      {"lone CR line ends", with_line_ends(real_shaped(5, 4000), "\r"), false, 16, 200},
      {"LF line ends", with_line_ends(real_shaped(6, 4000), "\n"), false, 17, 200},
      {"with a byte-order mark", "\xEF\xBB\xBF" + real_shaped(4, 3000), false, 14, 200},
      {"empty", "", false, 15, 150},
  };
  for (const t_case &c : cases) {
    SCOPED_TRACE(c.name);
    random_changes(c.script, c.utf8, c.seed, c.steps);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Scripts whose warnings depend on lines far from each other: the
// published ones against the whole derivation, and how many there are.
TEST(Edits, WarningsFromTheKeptBracesAndCommentLines) {
  struct t_case {
    const char *script;
    std::size_t warnings;
  };
  const t_case cases[] = {
      {"alias a {\r\n  echo 1\r\n}\r\n", 0},
      // A "}" that closes nothing at the top: the depth stays one lower,
      // and the alias's own "}" closes nothing either.
      {"}\r\nalias a {\r\n  echo 1\r\n}\r\n", 2},
      {"alias a {\r\n{\r\n  echo 1\r\n}\r\n", 1},  // the outer one stays open
      {"alias a {\r\n}\r\n}\r\nalias b {\r\n{\r\n", 2},  // one of each
      {"/*\r\nalias a { }\r\n", 1},                             // never closed
      {"/*\r\n*/\r\n/*\r\n", 1},                                 // the second one
      {"/*/\r\n", 1},                                             // opens, and is the last line
      {"/*/\r\n/*/\r\n", 0},                                     // the second closes the first
      {"/*\r\n/*/\r\n  /* x\r\n", 1},                           // the third opens after the second closes
      {"/* one */\r\n\t/**/\r\n", 0},                            // whole comments
      {"  /*\r\n x */\r\n", 0},
  };
  for (const t_case &c : cases) {
    SCOPED_TRACE(c.script);
    expect_same_warnings(c.script);
    const std::string text = c.script;
    const t_lines lines = split_lines(text);
    t_analysis a;
    ASSERT_TRUE(colour_source({&text, &lines, false}, &a, nullptr));
    derive_warnings({&text, &lines, false}, &a);
    EXPECT_EQ(a.diagnostics.size(), c.warnings);
  }
}

}  // namespace
