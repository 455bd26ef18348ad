#include "lsp/server.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <new>

#include "lsp/colouring.h"

namespace kelvara {

// Scripts looked for in the workspace folders, and how many at most.
enum { MAX_INDEXED_FILES = 20000 };
static const std::size_t MAX_INDEXED_BYTES = 64u << 20;

static bool is_script_path(const std::filesystem::path &p) {
  std::string ext = p.extension().string();
  for (char &c : ext) c = (char)std::tolower((unsigned char)c);
  return ext == ".mrc" || ext == ".als";
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether path starts with a drive (C:), on a system whose paths have
// drives.
static bool has_drive(const std::string &path) {
  static const bool drives = std::filesystem::path("C:/").has_root_name();
  return drives && path.size() >= 2 && std::isalpha((unsigned char)path[0]) && path[1] == ':';
}

std::string uri_to_path(const std::string &uri) {
  static const char scheme[] = "file://";
  if (uri.compare(0, sizeof scheme - 1, scheme) != 0) return "";
  std::string path;
  std::size_t k = sizeof scheme - 1;
  // file://host/path: only the local host is ours.
  const std::size_t slash = uri.find('/', k);
  if (slash == std::string::npos) return "";
  const std::string host = uri.substr(k, slash - k);
  if (!host.empty() && host != "localhost") return "";
  for (k = slash; k < uri.size(); k++) {
    if (uri[k] == '%' && k + 2 < uri.size() && hex_value(uri[k + 1]) >= 0 && hex_value(uri[k + 2]) >= 0) {
      path += (char)(hex_value(uri[k + 1]) * 16 + hex_value(uri[k + 2]));
      k += 2;
    } else {
      path += uri[k];
    }
  }
  // file:///C:/dir is C:/dir where paths start with a drive.
  if (has_drive(path.substr(1))) path.erase(0, 1);
  return path;
}

std::string path_to_uri(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = has_drive(path) ? "file:///" : "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += (char)c;
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

static std::string id_key(const json &id) { return id.dump(); }

void t_server::send(const json &msg) { sink_(msg.dump(-1, ' ', false, json::error_handler_t::replace)); }

void t_server::reply(const json &id, const json &result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}); }

void t_server::reply_error(const json &id, int code, const std::string &message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Thrown where a cancelled request's colouring ended early.
struct t_request_cancelled {};

void t_server::note_request(const json &id) {
  std::lock_guard<std::mutex> lock(cancel_mutex_);
  pending_.emplace(id_key(id), false);
}

void t_server::cancel(const json &id) {
  const std::string key = id_key(id);
  std::lock_guard<std::mutex> lock(cancel_mutex_);
  const auto it = pending_.find(key);
  if (it == pending_.end()) return;  // answered already, or never asked
  it->second = true;
  if (key == answering_) stop_.store(true);
}

void t_server::handle_content(const std::string &content) {
  json msg = json::parse(content, nullptr, false);
  if (msg.is_discarded())
    handle_not_json();
  else
    handle(msg);
}

void t_server::handle_not_json() { reply_error(nullptr, ERR_PARSE, "the message is not JSON"); }

void t_server::handle_read_failure(t_read_result why) {
  if (why == READ_NO_LENGTH)
    reply_error(nullptr, ERR_PARSE, "a message header without a valid Content-Length was skipped");
  else if (why == READ_TOO_LARGE)
    reply_error(nullptr, ERR_INVALID_REQUEST, "a message past the size limit was skipped");
}

void t_server::handle(const json &msg) {
  if (!msg.is_object()) {
    reply_error(nullptr, ERR_INVALID_REQUEST, "a message is a JSON object");
    return;
  }
  const auto method = msg.find("method");
  const auto id = msg.find("id");
  if (method == msg.end()) {
    // A response to a request of ours (we send none), or nonsense.
    if (msg.contains("result") || msg.contains("error")) return;
    reply_error(id != msg.end() && (id->is_number_integer() || id->is_string()) ? *id : json(nullptr),
                ERR_INVALID_REQUEST, "a message without a method");
    return;
  }
  const json params = msg.contains("params") ? msg["params"] : json::object();
  if (!method->is_string()) {
    reply_error(id != msg.end() ? *id : json(nullptr), ERR_INVALID_REQUEST, "the method is not a string");
    return;
  }
  if (id == msg.end()) {
    notification(method->get<std::string>(), params);
    return;
  }
  if (!id->is_number_integer() && !id->is_string()) {
    reply_error(nullptr, ERR_INVALID_REQUEST, "a request's id is a number or a string");
    return;
  }
  request(method->get<std::string>(), *id, params);
}

void t_server::request(const std::string &method, const json &id, const json &params) {
  const std::string key = id_key(id);
  {
    std::lock_guard<std::mutex> lock(cancel_mutex_);
    answering_ = key;
    stop_.store(pending_.emplace(key, false).first->second);
  }
  if (!initialized_ && method != "initialize") {
    reply_error(id, ERR_NOT_INITIALIZED, "the server is not initialized");
  } else if (shut_down_) {
    reply_error(id, ERR_INVALID_REQUEST, "the server is shut down");
  } else if (stop_.load()) {
    reply_error(id, ERR_REQUEST_CANCELLED, "cancelled");
  } else {
    try {
      raw_result_.clear();
      // A request cancelled once its answer is made still gets it: the
      // work is done, and what it changed (a result id) stays in step.
      json result = answer(method, params, id);
      if (!raw_result_.empty())
        sink_("{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":" + raw_result_ + "}");
      else if (!result.is_discarded())
        reply(id, result);
    } catch (const t_request_cancelled &) {
      reply_error(id, ERR_REQUEST_CANCELLED, "cancelled");
    } catch (const json::exception &e) {
      reply_error(id, ERR_INVALID_PARAMS, std::string("invalid params: ") + e.what());
    } catch (const std::bad_alloc &) {
      reply_error(id, ERR_INTERNAL, "memory exhausted");
    }
  }
  std::lock_guard<std::mutex> lock(cancel_mutex_);
  pending_.erase(key);
  answering_.clear();
  stop_.store(false);
}

// The answer to a request, or a discarded value when an error was sent.
json t_server::answer(const std::string &method, const json &params, const json &id) {
  if (method == "initialize") {
    if (initialized_) {
      reply_error(id, ERR_INVALID_REQUEST, "the server is already initialized");
      return json(json::value_t::discarded);
    }
    return initialize(params);
  }
  if (method == "shutdown") {
    shut_down_ = true;
    return nullptr;
  }
  if (method == "textDocument/semanticTokens/full") return semantic_tokens_full(params, false);
  if (method == "textDocument/semanticTokens/full/delta") return semantic_tokens_full(params, true);
  if (method == "textDocument/semanticTokens/range") return semantic_tokens_range(params);
  if (method == "textDocument/documentSymbol") return document_symbols(params);
  if (method == "workspace/symbol") return workspace_symbols(params);
  if (method == "textDocument/definition") return definition(params);
  if (method == "textDocument/foldingRange") return folding_ranges(params);
  reply_error(id, ERR_METHOD_NOT_FOUND, "unknown method " + method);
  return json(json::value_t::discarded);
}

void t_server::notification(const std::string &method, const json &params) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shut_down_) return;
  try {
    if (method == "$/cancelRequest") {
      if (params.contains("id")) cancel(params["id"]);
    } else if (method == "initialized") {
      index_workspace();
    } else if (method == "textDocument/didOpen") {
      did_open(params);
    } else if (method == "textDocument/didChange") {
      did_change(params);
    } else if (method == "textDocument/didClose") {
      did_close(params);
    }
  } catch (const json::exception &) {
    // a notification has no answer: a malformed one is dropped
  } catch (const std::bad_alloc &) {
  }
}

json t_server::initialize(const json &params) {
  initialized_ = true;
  const json *encodings = nullptr;
  if (params.contains("capabilities") && params["capabilities"].is_object()) {
    const json &caps = params["capabilities"];
    if (caps.contains("general") && caps["general"].is_object() && caps["general"].contains("positionEncodings"))
      encodings = &caps["general"]["positionEncodings"];
  }
  if (encodings && encodings->is_array())
    for (const json &e : *encodings)
      if (e == "utf-8") units_ = UNITS_UTF8;
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    const json &opts = params["initializationOptions"];
    if (opts.contains("diagnostics") && opts["diagnostics"].is_boolean()) diagnostics_ = opts["diagnostics"];
  }
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
    for (const json &f : params["workspaceFolders"])
      if (f.is_object() && f.contains("uri") && f["uri"].is_string()) folders_.push_back(uri_to_path(f["uri"]));
  } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
    folders_.push_back(uri_to_path(params["rootUri"]));
  } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
    folders_.push_back(params["rootPath"]);
  }
  json types = json::array();
  for (const char *t : token_type_names) types.push_back(t);
  json caps = {
      {"positionEncoding", units_ == UNITS_UTF8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
      {"semanticTokensProvider",
       {{"legend", {{"tokenTypes", types}, {"tokenModifiers", {token_modifier_names[0]}}}},
        {"range", true},
        {"full", {{"delta", true}}}}},
      {"documentSymbolProvider", true},
      {"workspaceSymbolProvider", true},
      {"definitionProvider", true},
      {"foldingRangeProvider", true},
  };
  return {{"capabilities", caps}, {"serverInfo", {{"name", "kelvara-lsp"}, {"version", library_version()}}}};
}

t_open_document *t_server::find_document(const json &params) {
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto it = docs_.find(uri);
  if (it == docs_.end()) throw json::other_error::create(501, "the document " + uri + " is not open", nullptr);
  return &it->second;
}

const t_analysis &t_server::analysis_of(t_open_document *d) {
  if (!d->analysis) {
    // Only a request's colouring is ended by a cancellation (the flag stays
    // down between requests); the document then stays without an analysis.
    auto a = std::make_unique<t_analysis>();
    if (!analyse({&d->doc.text, &d->doc.lines, false}, a.get(), &stop_)) throw t_request_cancelled();
    d->analysis = std::move(a);
  }
  return *d->analysis;
}

void t_server::did_open(const json &params) {
  const json &td = params.at("textDocument");
  const std::string uri = td.at("uri").get<std::string>();
  // Read before the document is made, so that a malformed open leaves
  // no document without lines behind.
  std::string text = td.at("text").get<std::string>();
  t_open_document &d = docs_[uri];
  d = t_open_document();
  d.doc.uri = uri;
  d.doc.version = td.contains("version") && td["version"].is_number_integer() ? td["version"].get<std::int64_t>() : 0;
  set_text(&d.doc, std::move(text));
  publish_diagnostics(&d);
}

void t_server::did_change(const json &params) {
  t_open_document *d = find_document(params);
  // Dropped first: a malformed change further on still leaves the ones
  // before it applied, and the analysis must be made from that text.
  d->analysis.reset();
  for (const json &change : params.at("contentChanges")) {
    const std::string &text = change.at("text").get_ref<const std::string &>();
    if (!change.contains("range")) {
      set_text(&d->doc, text);
      continue;
    }
    const json &r = change["range"];
    auto pos = [&](const json &p) {
      return position_offset(d->doc.text, d->doc.lines,
                             {p.at("line").get<std::int64_t>(), p.at("character").get<std::int64_t>()}, units_);
    };
    replace_text(&d->doc, pos(r.at("start")), pos(r.at("end")), text);
  }
  const json &td = params["textDocument"];
  if (td.contains("version") && td["version"].is_number_integer()) d->doc.version = td["version"];
  d->analysis.reset();
  publish_diagnostics(d);
}

void t_server::did_close(const json &params) {
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  if (docs_.erase(uri) && diagnostics_)
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

static json to_json(const t_range &r) {
  return {{"start", {{"line", r.start.line}, {"character", r.start.character}}},
          {"end", {{"line", r.end.line}, {"character", r.end.character}}}};
}

t_range t_server::source_range(const t_source &src, const t_analysis &a, t_span span) {
  return {source_position(src, a, span.start, units_), source_position(src, a, span.end, units_)};
}

json t_server::range_json(const t_source &src, const t_analysis &a, t_span span) {
  return to_json(source_range(src, a, span));
}

void t_server::publish_diagnostics(t_open_document *d) {
  if (!diagnostics_) return;
  const t_analysis &a = analysis_of(d);
  const t_source src{&d->doc.text, &d->doc.lines, false};
  json list = json::array();
  for (const t_diagnostic &g : a.diagnostics)
    list.push_back({{"range", range_json(src, a, g.span)},
                    {"severity", 2},
                    {"source", "kelvara"},
                    {"message", g.message}});
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", d->doc.uri}, {"version", d->doc.version}, {"diagnostics", list}}}});
}

// {"resultId":"id","data":[...]}: written directly, as a whole document's
// tokens are a long array of numbers that a JSON value would hold one by one.
static std::string tokens_result(const std::string &result_id, const std::vector<std::uint32_t> &data) {
  std::string out = "{";
  if (!result_id.empty()) out += "\"resultId\":" + json(result_id).dump() + ",";
  out += "\"data\":[";
  out.reserve(out.size() + data.size() * 4 + 2);
  char digits[16];
  for (std::size_t k = 0; k < data.size(); k++) {
    if (k) out += ',';
    const auto r = std::to_chars(digits, digits + sizeof digits, data[k]);
    out.append(digits, (std::size_t)(r.ptr - digits));
  }
  out += "]}";
  return out;
}

json t_server::semantic_tokens_full(const json &params, bool delta) {
  t_open_document *d = find_document(params);
  const t_analysis &a = analysis_of(d);
  std::vector<std::uint32_t> data =
      semantic_tokens({&d->doc.text, &d->doc.lines, false}, a, units_, 0, (std::int64_t)a.line_start.size());
  const std::string previous = d->tokens_id;
  d->tokens_id = std::to_string(next_result_++);
  json result;
  if (delta && params.contains("previousResultId") && params["previousResultId"] == previous) {
    // One edit: what lies between the common head and the common tail.
    const std::vector<std::uint32_t> &old = d->tokens;
    std::size_t head = 0;
    while (head < old.size() && head < data.size() && old[head] == data[head]) head++;
    std::size_t tail = 0;
    while (tail < old.size() - head && tail < data.size() - head &&
           old[old.size() - 1 - tail] == data[data.size() - 1 - tail])
      tail++;
    json edits = json::array();
    if (head != old.size() || head != data.size())
      edits.push_back({{"start", head},
                       {"deleteCount", old.size() - head - tail},
                       {"data", std::vector<std::uint32_t>(data.begin() + (long)head, data.end() - (long)tail)}});
    result = {{"resultId", d->tokens_id}, {"edits", edits}};
  } else {
    raw_result_ = tokens_result(d->tokens_id, data);
  }
  d->tokens = std::move(data);
  return result;
}

json t_server::semantic_tokens_range(const json &params) {
  t_open_document *d = find_document(params);
  const t_analysis &a = analysis_of(d);
  const json &r = params.at("range");
  const std::int64_t first = r.at("start").at("line").get<std::int64_t>();
  std::int64_t last = r.at("end").at("line").get<std::int64_t>();
  if (r["end"].at("character").get<std::int64_t>() == 0 && last > first) last--;
  raw_result_ = tokens_result("", semantic_tokens({&d->doc.text, &d->doc.lines, false}, a, units_, first, last));
  return nullptr;
}

json t_server::symbol_json(const t_source &src, const t_analysis &a, const t_symbol &s) {
  json j = {{"name", s.name.empty() ? std::string("?") : s.name},
            {"kind", s.kind},
            {"range", range_json(src, a, s.range)},
            {"selectionRange", range_json(src, a, s.selection)}};
  if (!s.detail.empty()) j["detail"] = s.detail;
  if (!s.children.empty()) {
    j["children"] = json::array();
    for (const t_symbol &c : s.children) j["children"].push_back(symbol_json(src, a, c));
  }
  return j;
}

json t_server::document_symbols(const json &params) {
  t_open_document *d = find_document(params);
  const t_analysis &a = analysis_of(d);
  const t_source src{&d->doc.text, &d->doc.lines, false};
  json list = json::array();
  for (const t_symbol &s : a.symbols) list.push_back(symbol_json(src, a, s));
  return list;
}

json t_server::folding_ranges(const json &params) {
  t_open_document *d = find_document(params);
  const t_analysis &a = analysis_of(d);
  json list = json::array();
  for (const t_fold &f : a.folds) {
    json j = {{"startLine", f.first_line}, {"endLine", f.last_line}};
    if (f.comment) j["kind"] = "comment";
    list.push_back(j);
  }
  return list;
}

// Calls fn(symbol, container name) for each definition of a, flat.
template <typename F>
static void each_symbol(const std::vector<t_symbol> &symbols, const std::string &container, F fn) {
  for (const t_symbol &s : symbols) {
    fn(s, container);
    each_symbol(s.children, s.name, fn);
  }
}

void t_server::index_workspace() {
  index_.clear();
  if (!index_folders_) return;
  std::size_t files = 0;
  for (const std::string &folder : folders_) {
    if (folder.empty()) continue;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::filesystem::directory_entry &e = *it;
      std::error_code ec2;
      if (e.is_directory(ec2) && e.path().filename().string().rfind('.', 0) == 0) {
        it.disable_recursion_pending();
        continue;
      }
      if (!e.is_regular_file(ec2) || !is_script_path(e.path())) continue;
      if (e.file_size(ec2) > MAX_INDEXED_BYTES || ++files > MAX_INDEXED_FILES) continue;
      std::string bytes;
      if (!load_script_file(e.path().string(), &bytes)) continue;
      const t_lines lines = split_lines(bytes);
      const t_source src{&bytes, &lines, true};
      t_analysis a;
      analyse(src, &a, nullptr);
      // With / between the folders, as in a URI, on every system.
      std::vector<t_indexed_symbol> &out = index_[path_to_uri(e.path().generic_string())];
      each_symbol(a.symbols, "", [&](const t_symbol &s, const std::string &container) {
        out.push_back({s.name, container, s.kind, source_range(src, a, s.range), source_range(src, a, s.selection)});
      });
    }
  }
}

static bool contains_folded(const std::string &name, const std::string &query) {
  if (query.empty()) return true;
  auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : (char)c; };
  for (std::size_t k = 0; k + query.size() <= name.size(); k++) {
    std::size_t m = 0;
    while (m < query.size() && fold((unsigned char)name[k + m]) == fold((unsigned char)query[m])) m++;
    if (m == query.size()) return true;
  }
  return false;
}

json t_server::workspace_symbols(const json &params) {
  const std::string query = params.contains("query") ? params["query"].get<std::string>() : "";
  json list = json::array();
  for (auto &entry : docs_) {
    const std::string &uri = entry.first;  // named, not bound: lambdas below take it
    t_open_document &d = entry.second;
    const t_analysis &a = analysis_of(&d);
    const t_source src{&d.doc.text, &d.doc.lines, false};
    each_symbol(a.symbols, "", [&](const t_symbol &s, const std::string &container) {
      if (!contains_folded(s.name, query)) return;
      json j = {{"name", s.name}, {"kind", s.kind}, {"location", {{"uri", uri}, {"range", range_json(src, a, s.range)}}}};
      if (!container.empty()) j["containerName"] = container;
      list.push_back(j);
    });
  }
  for (const auto &[uri, symbols] : index_) {
    if (docs_.count(uri)) continue;
    for (const t_indexed_symbol &s : symbols) {
      if (!contains_folded(s.name, query)) continue;
      json j = {{"name", s.name}, {"kind", s.kind}, {"location", {{"uri", uri}, {"range", to_json(s.range)}}}};
      if (!s.container.empty()) j["containerName"] = s.container;
      list.push_back(j);
    }
  }
  return list;
}

json t_server::definition(const json &params) {
  t_open_document *d = find_document(params);
  const t_analysis &a = analysis_of(d);
  const t_source here{&d->doc.text, &d->doc.lines, false};
  const json &p = params.at("position");
  const std::size_t off = position_offset(d->doc.text, d->doc.lines,
                                          {p.at("line").get<std::int64_t>(), p.at("character").get<std::int64_t>()}, units_);
  t_span span;
  const std::string name = called_name(a, coloured_offset(here, a, off), &span);
  json list = json::array();
  if (name.empty()) return list;
  for (auto &entry : docs_) {
    const std::string &uri = entry.first;  // named, not bound: the lambda below takes it
    t_open_document &od = entry.second;
    const t_analysis &oa = analysis_of(&od);
    const t_source src{&od.doc.text, &od.doc.lines, false};
    each_symbol(oa.symbols, "", [&](const t_symbol &s, const std::string &) {
      if (s.kind == KIND_FUNCTION && same_name(s.name, name))
        list.push_back({{"uri", uri}, {"range", range_json(src, oa, s.selection)}});
    });
  }
  for (const auto &[uri, symbols] : index_) {
    if (docs_.count(uri)) continue;
    for (const t_indexed_symbol &s : symbols)
      if (s.kind == KIND_FUNCTION && same_name(s.name, name)) list.push_back({{"uri", uri}, {"range", to_json(s.selection)}});
  }
  return list;
}

}  // namespace kelvara
