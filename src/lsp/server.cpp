#include "lsp/server.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <new>

#include "lsp/colouring.h"
#include "platform/folders.h"

namespace kelvara {

// Scripts looked for in the workspace folders, and how many at most.
enum { MAX_INDEXED_FILES = 20000 };
static const std::size_t MAX_INDEXED_BYTES = 64u << 20;

static bool is_script_path(const char *name) {
  std::string ext = std::filesystem::path(name).extension().string();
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

// Room kept at the start of a raw result for the head of the message that
// carries it: "{"jsonrpc":"2.0","id":ID,"result":", most ids needing no more.
enum { RAW_HEAD = 64 };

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

t_content_kind parse_content(const std::string &content, json *msg) {
  // The parser builds values one event at a time; one past the depth is
  // dropped before it is made, and so is all below it.
  bool too_deep = false;
  json parsed = json::parse(
      content,
      [&](int depth, json::parse_event_t event, json &) {
        // depth: the arrays and objects around the one that starts here
        if ((event != json::parse_event_t::object_start && event != json::parse_event_t::array_start) ||
            depth < MAX_JSON_DEPTH)
          return true;
        too_deep = true;
        return false;
      },
      false);
  if (parsed.is_discarded()) {
    *msg = json();
    return CONTENT_NOT_JSON;
  }
  if (too_deep) {
    json id = request_id(parsed);
    release(parsed);
    *msg = id.is_null() ? json::object() : json{{"id", std::move(id)}};
    return CONTENT_TOO_DEEP;
  }
  *msg = std::move(parsed);
  return CONTENT_JSON;
}

json request_id(const json &msg) {
  if (!msg.is_object()) return nullptr;
  const auto id = msg.find("id");
  return id != msg.end() && (id->is_number_integer() || id->is_string()) ? *id : json(nullptr);
}

void release(json &v) noexcept {
  if (v.is_array()) {
    json::array_t &items = v.get_ref<json::array_t &>();
    for (json &item : items) release(item);
    items.clear();
  } else if (v.is_object()) {
    json::object_t &members = v.get_ref<json::object_t &>();
    for (auto &member : members) release(member.second);
    members.clear();
  }
  v = nullptr;
}

void t_server::handle_content(const std::string &content) {
  json msg;
  t_content_kind kind;
  try {
    kind = parse_content(content, &msg);
  } catch (const std::bad_alloc &) {
    handle_no_memory(nullptr);
    return;
  }
  if (kind == CONTENT_NOT_JSON)
    handle_not_json();
  else if (kind == CONTENT_TOO_DEEP)
    handle_too_deep(request_id(msg));
  else
    handle(std::move(msg));
}

void t_server::handle_not_json() { reply_error(nullptr, ERR_PARSE, "the message is not JSON"); }

void t_server::handle_too_deep(const json &id) {
  reply_error(id, ERR_INVALID_REQUEST,
              "the message is nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
}

void t_server::handle_no_memory(const json &id) {
  reply_error(id, ERR_INTERNAL, "memory ran out while the message was read");
}

void t_server::handle_read_failure(t_read_result why) {
  if (why == READ_NO_LENGTH)
    reply_error(nullptr, ERR_PARSE, "a message header without a valid Content-Length was skipped");
  else if (why == READ_TOO_LARGE)
    reply_error(nullptr, ERR_INVALID_REQUEST, "a message past the size limit was skipped");
  else if (why == READ_NO_MEMORY)
    handle_no_memory(nullptr);
}

void t_server::handle(json msg) {
  dispatch(msg);
  release(msg);
}

void t_server::dispatch(json &msg) {
  if (!msg.is_object()) {
    reply_error(nullptr, ERR_INVALID_REQUEST, "a message is a JSON object");
    return;
  }
  const auto method = msg.find("method");
  const auto id = msg.find("id");
  if (method == msg.end()) {
    // A response to a request of ours (we send none), or nonsense.
    if (msg.contains("result") || msg.contains("error")) return;
    reply_error(request_id(msg), ERR_INVALID_REQUEST, "a message without a method");
    return;
  }
  json no_params = json::object();
  const auto found = msg.find("params");
  json &params = found != msg.end() ? *found : no_params;
  if (!method->is_string()) {
    reply_error(request_id(msg), ERR_INVALID_REQUEST, "the method is not a string");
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
      std::string().swap(raw_result_);
      // A request cancelled once its answer is made still gets it: the
      // work is done, and what it changed (a result id) stays in step.
      json result = answer(method, params, id);
      if (!raw_result_.empty()) {
        // The message around the result, which is not copied to make it.
        const std::string head = "{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":";
        raw_result_.replace(0, RAW_HEAD, head);
        raw_result_ += '}';
        sink_(raw_result_);
        std::string().swap(raw_result_);
      }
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

void t_server::notification(const std::string &method, json &params) {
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

void t_server::did_open(json &params) {
  json &td = params.at("textDocument");
  const std::string uri = td.at("uri").get<std::string>();
  // The text is taken from the message, not copied. The document is made
  // whole before it takes its place, so that a malformed open, or one that
  // memory runs out for, leaves no document without lines behind.
  t_open_document d;
  d.doc.uri = uri;
  d.doc.version = td.contains("version") && td["version"].is_number_integer() ? td["version"].get<std::int64_t>() : 0;
  set_text(&d.doc, std::move(td.at("text").get_ref<std::string &>()));
  t_open_document &open = docs_[uri];
  open = std::move(d);
  publish_diagnostics(&open);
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

// {"resultId":"id","data":[...]}, after room for the message's head (see
// request): written directly, as a whole document's tokens are a long array
// of numbers that a JSON value would hold one by one, and in a string of
// the right length.
static std::string tokens_result(const std::string &result_id, const std::vector<std::uint32_t> &data) {
  std::string out(RAW_HEAD, ' ');
  out += "{";
  if (!result_id.empty()) out += "\"resultId\":" + json(result_id).dump() + ",";
  out += "\"data\":[";
  std::size_t length = out.size() + data.size() + 2 + 64;
  for (const std::uint32_t v : data) length += v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 100000 ? 5 : 10;
  out.reserve(length);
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

// Whether the real path real lies inside the folder whose real path is root.
static bool inside_folder(const std::string &root, const std::string &real) {
  if (root.empty() || real.size() <= root.size() || real.compare(0, root.size(), root) != 0) return false;
  const std::string separators = "/\\";
  return separators.find(root.back()) != std::string::npos || separators.find(real[root.size()]) != std::string::npos;
}

void t_server::index_script(const std::string &path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > MAX_INDEXED_BYTES) return;
  std::string bytes;
  if (!load_script_file(path, &bytes)) return;
  const t_lines lines = split_lines(bytes);
  const t_source src{&bytes, &lines, true};
  t_analysis a;
  analyse(src, &a, nullptr);
  // With / between the folders, as in a URI, on every system.
  std::vector<t_indexed_symbol> &out = index_[path_to_uri(std::filesystem::path(path).generic_string())];
  each_symbol(a.symbols, "", [&](const t_symbol &s, const std::string &container) {
    out.push_back({s.name, container, s.kind, source_range(src, a, s.range), source_range(src, a, s.selection)});
  });
}

// Indexes the scripts of the folder at path and of its subfolders, root
// being the workspace folder's real path. Hidden folders (.git) and links
// to folders are passed over; a link to a script is taken only when the
// script lies inside the workspace folder.
void t_server::index_folder(const std::string &root, const std::string &path, std::size_t *files) {
  t_folder_reader folder;
  if (!folder.open(path)) return;
  const std::string path_slash = path.back() == '/' ? path : path + "/";
  const char *name;
  t_entry_kind kind;
  while (*files < MAX_INDEXED_FILES && folder.next(&name, &kind)) {
    if (kind == t_entry_kind::folder) {
      if (name[0] != '.') index_folder(root, path_slash + name, files);
      continue;
    }
    if (!is_script_path(name)) continue;
    const std::string file = path_slash + name;
    if (kind == t_entry_kind::link) {
      bool to_folder = false;
      if (!folder.follow(name, &to_folder) || to_folder || !inside_folder(root, real_path(file.c_str()))) continue;
    }
    ++*files;
    index_script(file);
  }
}

void t_server::index_workspace() {
  index_.clear();
  if (!index_folders_) return;
  std::size_t files = 0;
  for (const std::string &folder : folders_) {
    if (folder.empty()) continue;
    index_folder(real_path(folder.c_str()), folder, &files);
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
  json list = json::array();
  // The longest name that something defines: a dotted alias before the
  // shorter alias whose property the rest would be.
  for (const std::string &name : called_names(a, coloured_offset(here, a, off), &span)) {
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
        if (s.kind == KIND_FUNCTION && same_name(s.name, name))
          list.push_back({{"uri", uri}, {"range", to_json(s.selection)}});
    }
    if (!list.empty()) break;
  }
  return list;
}

}  // namespace kelvara
