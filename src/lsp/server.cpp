/*
 * Answers a language client's JSON-RPC messages, handing each answer to sink_ as text. A message
 * goes from parse_content through handle and dispatch to request or notification, which find its
 * method in methods_ and call the typed handler. Handlers work on docs_, where a document has its
 * text, its colouring and the tokens last sent; edits bring the colouring along, and symbols and
 * folds are derived when asked for. note_request and cancel may run on the reading thread, so
 * cancel_mutex_ guards pending_ and answering_; docs_ and index_ have no lock and belong to the
 * answering thread.
 */
#include "lsp/server.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "lsp/colouring.h"

namespace kelvara {

// The id as JSON text, so that the number 1 and the string "1", which are different ids, have
// different keys in pending_.
static std::string id_key(const json &id) { return id.dump(); }

// Bytes that are not UTF-8 go out as the replacement character; with dump's default handling they
// would throw and the message would not be sent.
void t_server::send(const json &msg) { sink_(msg.dump(-1, ' ', false, json::error_handler_t::replace)); }

// An empty raw means that the answer is in value. A raw result must start with RAW_HEAD bytes of
// filler, as tokens_result makes it, since that many bytes are overwritten here.
void t_server::answer(const json &id, t_result &result) {
  if (result.raw.empty()) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result.value}});
    return;
  }
  // The message around the result, which is not copied to make it.
  const std::string head = "{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":";
  // With id 7 the head is 33 bytes, so the 64 bytes of room shrink to 33 and the rest moves down
  // in the same string; an id of more than 32 bytes pushes the rest up instead.
  result.raw.replace(0, RAW_HEAD, head);
  result.raw += '}';
  sink_(result.raw);
}

void t_server::answer_error(const json &id, int code, const std::string &message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Thrown where a cancelled request's colouring ended early.
struct t_request_cancelled {};

// Lets a cancellation find a request that still waits in the queue. emplace leaves an entry that
// is already there alone, so a flag once set is not lowered.
void t_server::note_request(const json &id) {
  std::lock_guard<std::mutex> lock(cancel_mutex_);
  pending_.emplace(id_key(id), false);
}

// A waiting request finds its flag set in pending_ when its turn comes; the one being answered is
// told through stop_, which its colouring watches. Both are done under one lock, so a request
// cannot start in between and miss the cancellation.
void t_server::cancel(const json &id) {
  const std::string key = id_key(id);
  std::lock_guard<std::mutex> lock(cancel_mutex_);
  const auto it = pending_.find(key);
  if (it == pending_.end()) return;  // answered already, or never asked
  it->second = true;
  // Without this test, cancelling a waiting request would stop the one being answered now.
  if (key == answering_) stop_.store(true);
}

// Syntax errors give a discarded value, not an exception, and are looked at first: text that is
// both broken and too deep counts as not JSON. *msg becomes null for text that is not JSON, and an
// object with at most an id for a message too deep.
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
        // The outermost value starts at depth 0, so depths 0 to MAX_JSON_DEPTH - 1 are kept. The
        // parse goes on after a drop, so that an id written after the deep part is still found.
        too_deep = true;
        return false;
      },
      false);
  if (parsed.is_discarded()) {
    *msg = json();
    return CONTENT_NOT_JSON;
  }
  if (too_deep) {
    // Copied out before release empties the tree that holds it.
    json id = request_id(parsed);
    release(parsed);
    *msg = id.is_null() ? json::object() : json{{"id", std::move(id)}};
    return CONTENT_TOO_DEEP;
  }
  *msg = std::move(parsed);
  return CONTENT_JSON;
}

// An id is an integer or a string; 1.5, true, a missing id or a message that is no object give
// null, which callers read as no id.
json request_id(const json &msg) {
  if (!msg.is_object()) return nullptr;
  const auto id = msg.find("id");
  return id != msg.end() && (id->is_number_integer() || id->is_string()) ? *id : json(nullptr);
}

// Empties the tree from the leaves up, so that a container holds nothing nested when it is
// destroyed. The library's destructor would otherwise gather nested values in a vector, and that
// allocation can fail just when memory has run out. The recursion goes as deep as the value, which
// parse_content limits.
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

// Parses and answers in one call, without a queue. Such a request has not been noted beforehand;
// request then makes its entry in pending_ itself.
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

// The id is null, since none can be read from text that did not parse.
void t_server::handle_not_json() { answer_error(nullptr, ERR_PARSE, "the message is not JSON"); }

void t_server::handle_too_deep(const json &id) {
  answer_error(id, ERR_INVALID_REQUEST,
              "the message is nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
}

void t_server::handle_no_memory(const json &id) {
  answer_error(id, ERR_INTERNAL, "memory ran out while the message was read");
}

// These answers have a null id too, as the content that would hold the id was not parsed. READ_END
// is not a failure and gets no answer.
void t_server::handle_read_failure(t_read_result why) {
  if (why == READ_NO_LENGTH)
    answer_error(nullptr, ERR_PARSE, "a message header without a valid Content-Length was skipped");
  else if (why == READ_TOO_LARGE)
    answer_error(nullptr, ERR_INVALID_REQUEST, "a message past the size limit was skipped");
  else if (why == READ_NO_MEMORY)
    handle_no_memory(nullptr);
}

// Takes the message over, as handlers move text out of it, and empties it by release before its
// destructor runs.
void t_server::handle(json msg) {
  dispatch(msg);
  release(msg);
}

// Tells the kind of a message by its members: with a method and an id it is a request, with a
// method alone a notification, without a method a response or an error. A batch is an array, so it
// gets the one error for a message that is not an object.
void t_server::dispatch(json &msg) {
  if (!msg.is_object()) {
    answer_error(nullptr, ERR_INVALID_REQUEST, "a message is a JSON object");
    return;
  }
  const auto method = msg.find("method");
  const auto id = msg.find("id");
  if (method == msg.end()) {
    // A response to a request of ours (we send none), or nonsense.
    if (msg.contains("result") || msg.contains("error")) return;
    answer_error(request_id(msg), ERR_INVALID_REQUEST, "a message without a method");
    return;
  }
  // Used when params are left out: methods that require no member still work, and for the others
  // at throws as it does for a missing member.
  json no_params = json::object();
  const auto found = msg.find("params");
  json &params = found != msg.end() ? *found : no_params;
  if (!method->is_string()) {
    answer_error(request_id(msg), ERR_INVALID_REQUEST, "the method is not a string");
    return;
  }
  if (id == msg.end()) {
    notification(method->get<std::string>(), params);
    return;
  }
  // A null id is refused, not taken for a notification, because the member is there.
  if (!id->is_number_integer() && !id->is_string()) {
    answer_error(nullptr, ERR_INVALID_REQUEST, "a request's id is a number or a string");
    return;
  }
  request(method->get<std::string>(), *id, params);
}

// Each entry has a handler in the column of its kind and null in the other. The typed_ templates
// give handlers of different params types the one signature that the table can hold. A method
// without a line here is unknown to the server.
const t_server::t_method t_server::methods_[] = {
    {"initialize", &t_server::typed_request<t_initialize_params, &t_server::initialize>, nullptr},
    {"shutdown", &t_server::typed_request<t_no_params, &t_server::shutdown>, nullptr},
    {"textDocument/semanticTokens/full", &t_server::typed_request<t_document_params, &t_server::semantic_tokens_full>,
     nullptr},
    {"textDocument/semanticTokens/full/delta",
     &t_server::typed_request<t_tokens_delta_params, &t_server::semantic_tokens_delta>, nullptr},
    {"textDocument/semanticTokens/range",
     &t_server::typed_request<t_tokens_range_params, &t_server::semantic_tokens_range>, nullptr},
    {"textDocument/documentSymbol", &t_server::typed_request<t_document_params, &t_server::document_symbols>, nullptr},
    {"workspace/symbol", &t_server::typed_request<t_query_params, &t_server::workspace_symbols>, nullptr},
    {"textDocument/definition", &t_server::typed_request<t_position_params, &t_server::definition>, nullptr},
    {"textDocument/foldingRange", &t_server::typed_request<t_document_params, &t_server::folding_ranges>, nullptr},
    {"exit", nullptr, &t_server::typed_notification<t_no_params, &t_server::exit>},
    {"$/cancelRequest", nullptr, &t_server::typed_notification<t_cancel_params, &t_server::cancel_request>},
    {"initialized", nullptr, &t_server::typed_notification<t_no_params, &t_server::initialized>},
    {"textDocument/didOpen", nullptr, &t_server::typed_notification<t_open_params, &t_server::did_open>},
    {"textDocument/didChange", nullptr, &t_server::typed_notification<t_change_params, &t_server::did_change>},
    {"textDocument/didClose", nullptr, &t_server::typed_notification<t_document_params, &t_server::did_close>},
};

// Looks in the column of the kind asked for alone: didOpen sent with an id is an unknown method,
// and shutdown sent without one is ignored.
const t_server::t_method *t_server::find_method(const std::string &name, bool request) {
  for (const t_method &m : methods_)
    if (name == m.name && (request ? m.request != nullptr : m.notification != nullptr)) return &m;
  return nullptr;
}

// Answers one request, the server's state being checked before the request itself: before
// initialize even an unknown method is told that the server is not initialized, and after shutdown
// a cancelled request is told of the shutdown.
void t_server::request(const std::string &method, const json &id, json &params) {
  const std::string key = id_key(id);
  {
    // Done under the lock that cancel takes: a cancellation from before this point is picked up
    // from the flag in pending_, one from after it finds answering_ set and raises stop_. emplace
    // adds an entry for an id that was not noted and returns the existing one otherwise.
    std::lock_guard<std::mutex> lock(cancel_mutex_);
    answering_ = key;
    stop_.store(pending_.emplace(key, false).first->second);
  }
  const t_method *m = find_method(method, true);
  if (!initialized_ && method != "initialize") {
    answer_error(id, ERR_NOT_INITIALIZED, "the server is not initialized");
  } else if (shut_down_) {
    answer_error(id, ERR_INVALID_REQUEST, "the server is shut down");
  } else if (stop_.load()) {
    answer_error(id, ERR_REQUEST_CANCELLED, "cancelled");
  } else if (!m) {
    answer_error(id, ERR_METHOD_NOT_FOUND, "unknown method " + method);
  } else {
    // Handlers report failure by throwing, before anything is sent for the request, so the error
    // below is its answer. Params of the wrong shape arrive as json::exception from read_params.
    try {
      // A request cancelled once its answer is made still gets it: the
      // work is done, and what it changed (a result id) stays in step.
      t_result result = (this->*m->request)(params);
      answer(id, result);
    } catch (const t_error &e) {
      answer_error(id, e.code, e.message);
    } catch (const t_request_cancelled &) {
      answer_error(id, ERR_REQUEST_CANCELLED, "cancelled");
    } catch (const json::exception &e) {
      answer_error(id, ERR_INVALID_PARAMS, std::string("invalid params: ") + e.what());
    } catch (const std::bad_alloc &) {
      answer_error(id, ERR_INTERNAL, "memory exhausted");
    }
  }
  // Forgets the request, so that a late cancellation finds nothing, and lowers stop_, which would
  // otherwise end the colouring of the next didOpen or didChange.
  std::lock_guard<std::mutex> lock(cancel_mutex_);
  pending_.erase(key);
  answering_.clear();
  stop_.store(false);
}

void t_server::notification(const std::string &method, json &params) {
  const t_method *m = find_method(method, false);
  if (!m) return;  // an unknown notification is ignored
  // Only exit counts before initialize and after shutdown.
  if (m->notification != &t_server::typed_notification<t_no_params, &t_server::exit> && (!initialized_ || shut_down_))
    return;
  // What a handler changed before it threw stays changed: did_change may have applied some of its
  // changes.
  try {
    (this->*m->notification)(params);
  } catch (const json::exception &) {
    // a notification has no answer: a malformed one is dropped
  } catch (const t_error &) {
  } catch (const std::bad_alloc &) {
  }
}

// Settles the units, the diagnostics setting and the folders, and throws when called again. The
// units must be known before the first document opens, because offsets, tokens and ranges are
// worked out in them. The folders are only stored here and read at initialized.
t_result t_server::initialize(const t_initialize_params &p) {
  if (initialized_) throw t_error{ERR_INVALID_REQUEST, "the server is already initialized"};
  initialized_ = true;
  if (p.utf8) units_ = UNITS_UTF8;
  if (p.diagnostics) diagnostics_ = *p.diagnostics;
  folders_ = p.folders;
  json types = json::array();
  // Tokens carry their type as an index into this list, so its order must be the one that
  // semantic_tokens numbers them by.
  for (const char *t : token_type_names) types.push_back(t);
  // change 2 asks the client for incremental changes, which apply_change takes. Without an offer
  // of UTF-8 the encoding is UTF-16, the protocol's default.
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
  return {{{"capabilities", caps}, {"serverInfo", {{"name", "kelvara-lsp"}, {"version", library_version()}}}}, ""};
}

// Sets a mark that request and notification look at; documents and index stay as they are. The
// empty raw makes the answer a JSON null.
t_result t_server::shutdown(const t_no_params &) {
  shut_down_ = true;
  return {nullptr, ""};
}

// Ends nothing by itself: the main loop asks exited after each message and leaves.
void t_server::exit(t_no_params &) { exited_ = true; }

// Runs in its turn, when the requests before it have normally been answered and have left
// pending_. The cancellation that counts is the reader thread's own call of cancel, made ahead of
// the queue.
void t_server::cancel_request(t_cancel_params &p) {
  if (p.id) cancel(*p.id);
}

// Needs the folders and units that initialize stored; notification drops this message if it comes
// earlier. The indexed ranges are in units_ from here on, so to_json writes them as they are.
void t_server::initialized(t_no_params &) {
  if (index_folders_)
    index_workspace(folders_, units_, &index_);
  else
    index_.clear();
}

// URIs are compared as plain strings. One that is not open throws: a request is answered with the
// error, a notification is dropped. The pointer must not be kept past did_close.
t_open_document *t_server::find_document(const std::string &uri) {
  auto it = docs_.find(uri);
  if (it == docs_.end()) throw t_error{ERR_INVALID_PARAMS, "the document " + uri + " is not open"};
  return &it->second;
}

// Makes what is missing and reuses the rest: first the colouring, then, when derive is true, the
// facts drawn from it. Callers that need colours alone pass false, which spares deriving symbols
// and folds after each edit. The reference holds until d->analysis is reset.
const t_analysis &t_server::analysis_of(t_open_document *d, bool derive) {
  const t_source src{&d->doc.text, &d->doc.lines, false};
  if (!d->analysis) {
    // Only a request's colouring is ended by a cancellation (the flag stays
    // down between requests); the document then stays without an analysis.
    auto a = std::make_unique<t_analysis>();
    if (!colour_source(src, a.get(), &stop_)) throw t_request_cancelled();
    d->analysis = std::move(a);
    d->derived = false;
    // An incremental colouring belongs to the analysis it was started from; apply_change starts
    // one for the new analysis at the next edit.
    d->incremental.reset();
  }
  if (derive && !d->derived) {
    derive_facts(src, d->analysis.get());
    d->derived = true;
  }
  return *d->analysis;
}

void t_server::did_open(t_open_params &p) {
  // The document is made whole before it takes its place, so that one that
  // memory runs out for leaves no document without lines behind.
  t_open_document d;
  d.doc.uri = p.uri;
  d.doc.version = p.version;
  set_text(&d.doc, std::move(p.text));
  // Opening a URI again replaces its colouring and kept tokens as well, so a delta against a
  // result id from before is answered whole.
  t_open_document &open = docs_[p.uri];
  open = std::move(d);
  publish_diagnostics(&open);
}

// One change: the text and its lines, and the colouring where the document
// has one, recoloured from the change on; a change of the whole text drops
// the colouring, as does one that the colouring cannot follow.
void t_server::apply_change(t_open_document *d, const t_content_change &c) {
  if (c.whole) {
    set_text(&d->doc, c.text);
    d->analysis.reset();
    d->incremental.reset();
    // With both at 0, tokens_edit takes the whole text as changed.
    d->dirty_first = 0;
    d->clean_tail = 0;
    return;
  }
  // The offsets are found in the text as the changes before this one left it, which is how the
  // protocol counts a list of changes.
  const std::size_t from = position_offset(d->doc.text, d->doc.lines, c.start, units_);
  const std::size_t to = position_offset(d->doc.text, d->doc.lines, c.end, units_);
  // Started at the first edit after a colouring and kept for the next ones. When memory runs out
  // for it, the colouring goes too, since it could not follow the edit, and the text is edited
  // alone.
  if (d->analysis && !d->incremental) {
    d->incremental = start_incremental(*d->analysis);
    if (!d->incremental) d->analysis.reset();
  }
  t_line_change changed;
  // False still means that the text was edited, so the colouring alone is dropped, and analysis_of
  // makes it again.
  if (!edit_document(&d->doc, d->analysis.get(), d->incremental.get(), from, to, c.text, &changed)) {
    d->analysis.reset();
    d->incremental.reset();
  }
  d->derived = false;
  d->dirty_first = std::min(d->dirty_first, changed.first);
  // Without a colouring nothing tells from where on the colours are the old ones, so no line at
  // the end counts as clean.
  d->clean_tail = d->analysis ? std::min(d->clean_tail, changed.clean_tail) : 0;
}

// Applies the changes in order, each to the result of the one before. A document that is not open
// makes find_document throw, and notification drops the message.
void t_server::did_change(t_change_params &p) {
  t_open_document *d = find_document(p.uri);
  try {
    for (const t_content_change &c : p.changes) apply_change(d, c);
  } catch (const std::bad_alloc &) {
    // The document as far as it got, coloured anew when asked.
    d->analysis.reset();
    d->incremental.reset();
    d->dirty_first = 0;
    d->clean_tail = 0;
    throw;
  }
  // After a malformed change the good ones before it stay applied, but the version stays as it was
  // and no diagnostics are sent.
  if (!p.complete) return;
  if (p.version) d->doc.version = *p.version;
  publish_diagnostics(d);
}

void t_server::did_close(t_document_params &p) {
  // The empty list clears the warnings the client still shows. Once the document is closed, the
  // entries of index_ for this URI count again in symbol and definition searches.
  if (docs_.erase(p.uri) && diagnostics_)
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", p.uri}, {"diagnostics", json::array()}}}});
}

static json to_json(const t_range &r) { return range_to_json(r.start, r.end); }

json t_server::range_json(const t_source &src, const t_analysis &a, t_span span) {
  return to_json(source_range(src, a, span, units_));
}

// With diagnostics on, a document is coloured at each open and change; with them off, that waits
// for a request. derived is left as it is, since warnings alone do not make the symbols and folds.
void t_server::publish_diagnostics(t_open_document *d) {
  if (!diagnostics_) return;
  const t_source src{&d->doc.text, &d->doc.lines, false};
  const t_analysis &a = analysis_of(d, false);
  // After an edit, the diagnostics alone: the rest is derived when asked.
  if (!d->derived) derive_warnings(src, d->analysis.get());
  json list = json::array();
  // Severity 2 is the protocol's warning. The version sent below tells the client which text the
  // list belongs to.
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
  // Room for the commas, the closing two characters and 64 bytes to spare, which take the brace
  // that answer adds and a somewhat longer head. Digits are rounded up: 1234 counts as 5, and
  // 123456 as 10, the most that 32 bits can need.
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

// The absolute column of token k of data (encoded as the protocol sends
// them).
static std::uint32_t token_column(const std::vector<std::uint32_t> &data, std::size_t k) {
  // A column is relative to the token before it on the same line, so the steps are added going
  // back to the line's first token. With line and column steps (2, 4) and (0, 3), token 1 is at 3
  // + 4 = 7.
  std::uint32_t col = 0;
  for (;; k--) {
    col += data[5 * k + 1];
    if (k == 0 || data[5 * k] != 0) return col;
  }
}

// Sets the first token of data[at..] to be relative to the token before
// it (at absolute line prev_line, column prev_col), data[at] being at line
// line, column col.
static void rebase(std::vector<std::uint32_t> *data, std::size_t at, std::uint32_t line, std::uint32_t col,
                   std::uint32_t prev_line, std::uint32_t prev_col) {
  (*data)[at] = line - prev_line;
  (*data)[at + 1] = line == prev_line ? col - prev_col : col;
}

// The edit of the tokens sent last that gives the document's tokens now,
// made from the lines changed since: the tokens before them and after them
// are kept, those of the changed lines encoded anew. d->tokens and
// d->token_line are brought up to date. False when the changed lines are
// not known (the tokens are then made whole).
bool t_server::tokens_edit(t_open_document *d, const t_analysis &a, json *edits) {
  const std::size_t lines = a.line_start.size();
  const std::size_t old_lines = d->token_lines;
  const std::size_t first = d->dirty_first;
  // The clean lines must not reach back past first in either text, or a token could be both kept
  // and encoded anew. In the example this is min(5, 11 - 4, 10 - 4) = 5.
  std::size_t tail = std::min({d->clean_tail, lines - std::min(first, lines), old_lines - std::min(first, old_lines)});
  if (first >= lines && first >= old_lines) tail = 0;
  // Nothing has been changed yet at this return, so tokens_answer can go on to make the tokens
  // whole.
  if (d->token_line.size() * 5 != d->tokens.size()) return false;
  std::vector<std::uint32_t> &old = d->tokens;
  std::vector<std::uint32_t> &old_line = d->token_line;
  // Tokens [head, rest) of the old ones are those of the changed lines.
  const std::size_t head = (std::size_t)(std::lower_bound(old_line.begin(), old_line.end(), (std::uint32_t)first) - old_line.begin());
  const std::size_t rest = (std::size_t)(std::lower_bound(old_line.begin() + (std::ptrdiff_t)head, old_line.end(),
                                                          (std::uint32_t)(old_lines - tail)) -
                                         old_line.begin());
  const t_source src{&d->doc.text, &d->doc.lines, false};
  // The changed lines in the new text, 4 and 5 in the example; none are left when the edit only
  // took whole lines out.
  std::vector<std::uint32_t> middle =
      lines - tail > first ? semantic_tokens(src, a, units_, (std::int64_t)first, (std::int64_t)(lines - tail) - 1)
                           : std::vector<std::uint32_t>();
  std::vector<std::uint32_t> middle_line(middle.size() / 5);
  std::uint32_t prev_line = head ? old_line[head - 1] : 0, prev_col = head ? token_column(old, head - 1) : 0;
  if (!middle.empty()) {
    // Encoded from line 0: the first holds its absolute place.
    const std::uint32_t line = middle[0], col = middle[1];
    // at starts on the first token's line, so k = 0 adds nothing and the later tokens add their
    // line steps.
    std::uint32_t at = line;
    for (std::size_t k = 0; k < middle_line.size(); k++) middle_line[k] = at += k ? middle[5 * k] : 0;
    const std::uint32_t last_col = token_column(middle, middle_line.size() - 1);
    rebase(&middle, 0, line, col, prev_line, prev_col);
    // The token after the changed lines now follows the last new one. When there is no new one, it
    // follows the token before the changed lines, which prev_line and prev_col still hold.
    prev_line = middle_line.back();
    prev_col = last_col;
  }
  // The first token after the changed lines: relative to another token now.
  const std::ptrdiff_t moved = (std::ptrdiff_t)lines - (std::ptrdiff_t)old_lines;
  std::size_t replaced = rest - head;
  if (rest < old_line.size()) {
    const std::uint32_t line = (std::uint32_t)((std::ptrdiff_t)old_line[rest] + moved);
    const std::uint32_t col = token_column(old, rest);
    // Length, type and modifiers are copied; rebase rewrites the line and column steps alone.
    middle.insert(middle.end(), old.begin() + (std::ptrdiff_t)(5 * rest), old.begin() + (std::ptrdiff_t)(5 * rest + 5));
    rebase(&middle, middle.size() - 5, line, col, prev_line, prev_col);
    middle_line.push_back(line);
    replaced++;
  }
  // The edit sent leaves out what stayed the same at its two ends.
  std::size_t same_head = 0, same_tail = 0;
  // Counted in single numbers, five to a token, as the protocol counts start and deleteCount.
  const std::size_t old_count = 5 * replaced;
  while (same_head < old_count && same_head < middle.size() && old[5 * head + same_head] == middle[same_head])
    same_head++;
  // The bounds keep the two ends from overlapping. From 1 1 to 1 1 1 the head takes 2 and the tail
  // may take none, which leaves one number to insert.
  while (same_tail < old_count - same_head && same_tail < middle.size() - same_head &&
         old[5 * head + old_count - 1 - same_tail] == middle[middle.size() - 1 - same_tail])
    same_tail++;
  *edits = json::array();
  // When the head covers both sides nothing differs, and the list of edits stays empty.
  if (same_head != old_count || same_head != middle.size())
    edits->push_back({{"start", 5 * head + same_head},
                      {"deleteCount", old_count - same_head - same_tail},
                      {"data", std::vector<std::uint32_t>(middle.begin() + (std::ptrdiff_t)same_head,
                                                          middle.end() - (std::ptrdiff_t)same_tail)}});
  // The tokens kept for the next delta, replaced in place: only those
  // after the changed lines move.
  const std::size_t at = 5 * head;
  // New numbers overwrite old ones as far as both go; then the surplus is inserted or the leftover
  // erased. In the example 15 numbers replace 10, so 5 are inserted.
  if (middle.size() >= 5 * replaced) {
    std::copy(middle.begin(), middle.begin() + (std::ptrdiff_t)(5 * replaced), old.begin() + (std::ptrdiff_t)at);
    old.insert(old.begin() + (std::ptrdiff_t)(at + 5 * replaced), middle.begin() + (std::ptrdiff_t)(5 * replaced),
               middle.end());
  } else {
    std::copy(middle.begin(), middle.end(), old.begin() + (std::ptrdiff_t)at);
    old.erase(old.begin() + (std::ptrdiff_t)(at + middle.size()), old.begin() + (std::ptrdiff_t)(at + 5 * replaced));
  }
  // The same splice for the lines, which must stay one to a token: here 3 replace 2.
  const std::size_t kept = middle_line.size();
  if (kept >= replaced) {
    std::copy(middle_line.begin(), middle_line.begin() + (std::ptrdiff_t)replaced, old_line.begin() + (std::ptrdiff_t)head);
    old_line.insert(old_line.begin() + (std::ptrdiff_t)(head + replaced), middle_line.begin() + (std::ptrdiff_t)replaced,
                    middle_line.end());
  } else {
    std::copy(middle_line.begin(), middle_line.end(), old_line.begin() + (std::ptrdiff_t)head);
    old_line.erase(old_line.begin() + (std::ptrdiff_t)(head + kept), old_line.begin() + (std::ptrdiff_t)(head + replaced));
  }
  // The token after the changed lines already has its new line in middle_line, so the shift starts
  // behind it, at 4 + 3 = 7 in the example.
  if (moved != 0)
    for (std::size_t k = head + kept; k < old_line.size(); k++)
      old_line[k] = (std::uint32_t)((std::ptrdiff_t)old_line[k] + moved);
  return true;
}

// The line of each token of data.
static std::vector<std::uint32_t> token_lines(const std::vector<std::uint32_t> &data) {
  std::vector<std::uint32_t> lines(data.size() / 5);
  std::uint32_t line = 0;
  for (std::size_t k = 0; k < lines.size(); k++) lines[k] = line += data[5 * k];
  return lines;
}

// The document's tokens: as a delta to the ones sent last where previous
// names them, else whole.
t_result t_server::tokens_answer(t_open_document *d, const std::optional<std::string> *previous) {
  const t_analysis &a = analysis_of(d, false);
  // Just the tokens sent last are kept, so an older result id gets the tokens whole.
  const bool delta = previous && *previous && **previous == d->tokens_id;
  t_result result;
  json edits;
  if (delta && tokens_edit(d, a, &edits)) {
    // A new id is taken even when the delta is empty, so that an id names one answer.
    d->tokens_id = std::to_string(next_result_++);
    result.value = {{"resultId", d->tokens_id}, {"edits", std::move(edits)}};
  } else {
    std::vector<std::uint32_t> data =
        semantic_tokens({&d->doc.text, &d->doc.lines, false}, a, units_, 0, (std::int64_t)a.line_start.size());
    d->tokens_id = std::to_string(next_result_++);
    result.raw = tokens_result(d->tokens_id, data);
    // Must come before the move below, which empties data.
    d->token_line = token_lines(data);
    d->tokens = std::move(data);
  }
  // The kept tokens now match the text. Both marks at the line count mean that no line has
  // changed, and apply_change lowers them with min from there.
  d->token_lines = a.line_start.size();
  d->dirty_first = d->token_lines;
  d->clean_tail = d->token_lines;
  return result;
}

t_result t_server::semantic_tokens_full(const t_document_params &p) { return tokens_answer(find_document(p.uri), nullptr); }

t_result t_server::semantic_tokens_delta(const t_tokens_delta_params &p) {
  return tokens_answer(find_document(p.uri), &p.previous);
}

// Sends no result id and keeps nothing, so the next delta still starts from the last full or delta
// answer.
t_result t_server::semantic_tokens_range(const t_tokens_range_params &p) {
  t_open_document *d = find_document(p.uri);
  const t_analysis &a = analysis_of(d, false);
  return {nullptr, tokens_result("", semantic_tokens({&d->doc.text, &d->doc.lines, false}, a, units_, p.first, p.last))};
}

json t_server::symbol_json(const t_source &src, const t_analysis &a, const t_symbol &s) {
  // The protocol does not allow a symbol with an empty name, hence the question mark.
  json j = {{"name", s.name.empty() ? std::string("?") : s.name},
            {"kind", s.kind},
            {"range", range_json(src, a, s.range)},
            {"selectionRange", range_json(src, a, s.selection)}};
  if (!s.detail.empty()) j["detail"] = s.detail;
  // Children are nested by recursion; the member is left out when there are none.
  if (!s.children.empty()) {
    j["children"] = json::array();
    for (const t_symbol &c : s.children) j["children"].push_back(symbol_json(src, a, c));
  }
  return j;
}

t_result t_server::document_symbols(const t_document_params &p) {
  t_open_document *d = find_document(p.uri);
  const t_analysis &a = analysis_of(d);
  const t_source src{&d->doc.text, &d->doc.lines, false};
  json list = json::array();
  for (const t_symbol &s : a.symbols) list.push_back(symbol_json(src, a, s));
  return {list, ""};
}

t_result t_server::folding_ranges(const t_document_params &p) {
  t_open_document *d = find_document(p.uri);
  const t_analysis &a = analysis_of(d);
  json list = json::array();
  // Lines are given without columns, so whole lines are folded. kind is set for comments alone.
  for (const t_fold &f : a.folds) {
    json j = {{"startLine", f.first_line}, {"endLine", f.last_line}};
    if (f.comment) j["kind"] = "comment";
    list.push_back(j);
  }
  return {list, ""};
}

// Whether name contains query, the letters A to Z counting as a to z and other bytes as they are.
// An empty query matches any name, so it lists all symbols.
static bool contains_folded(const std::string &name, const std::string &query) {
  if (query.empty()) return true;
  auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : (char)c; };
  // The sum on the left keeps a query longer than the name from wrapping below zero. In "JoinChan"
  // the query "nch" is found at k = 3.
  for (std::size_t k = 0; k + query.size() <= name.size(); k++) {
    std::size_t m = 0;
    while (m < query.size() && fold((unsigned char)name[k + m]) == fold((unsigned char)query[m])) m++;
    if (m == query.size()) return true;
  }
  return false;
}

// Searches the open documents as they are now, then the index for the files that are not open.
// This may colour several documents, so a cancellation can end it partway; colourings already
// finished stay with their documents.
t_result t_server::workspace_symbols(const t_query_params &p) {
  const std::string &query = p.query;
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
    // An open document has been searched in its present text; its indexed symbols would be
    // duplicates or out of date.
    if (docs_.count(uri)) continue;
    for (const t_indexed_symbol &s : symbols) {
      if (!contains_folded(s.name, query)) continue;
      json j = {{"name", s.name}, {"kind", s.kind}, {"location", {{"uri", uri}, {"range", to_json(s.range)}}}};
      if (!s.container.empty()) j["containerName"] = s.container;
      list.push_back(j);
    }
  }
  return {list, ""};
}

// Finds the names that may be meant at the position, then lists the functions of that name in open
// documents and the index. The colours are enough to find the names, so facts are derived only for
// the documents searched.
t_result t_server::definition(const t_position_params &p) {
  t_open_document *d = find_document(p.uri);
  const t_analysis &a = analysis_of(d, false);
  const t_source here{&d->doc.text, &d->doc.lines, false};
  // An offset in the editor's text; coloured_offset turns it below into one in the coloured bytes,
  // which is what called_names takes.
  const std::size_t off = position_offset(d->doc.text, d->doc.lines, p.position, units_);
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
      // As in workspace_symbols, the open text stands for the file, so its indexed ranges are left
      // out.
      if (docs_.count(uri)) continue;
      for (const t_indexed_symbol &s : symbols)
        if (s.kind == KIND_FUNCTION && same_name(s.name, name))
          list.push_back({{"uri", uri}, {"range", to_json(s.selection)}});
    }
    // The shorter names are tried only while nothing is found; the definitions listed are those of
    // a single name. With none at all the answer is an empty list, not an error.
    if (!list.empty()) break;
  }
  return {list, ""};
}

}  // namespace kelvara
