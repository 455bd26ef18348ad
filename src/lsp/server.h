// The language server's state and its answer to each message, apart from
// how messages are read and written (main.cpp, message_reader.h), so that
// tests and the fuzz target can drive it from memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/analysis.h"
#include "lsp/document.h"
#include "lsp/editing.h"
#include "lsp/message_reader.h"
#include "lsp/protocol.h"
#include "lsp/uri.h"
#include "lsp/workspace.h"

namespace kelvara {

// A message with more arrays and objects inside each other than this is
// refused before a value is made of it: values are copied, compared and
// written recursively, and no request needs more than a few levels.
enum { MAX_JSON_DEPTH = 128 };

enum t_content_kind {
  CONTENT_JSON,      // *msg holds the message
  CONTENT_NOT_JSON,  // not JSON (or not UTF-8)
  CONTENT_TOO_DEEP,  // nested deeper than MAX_JSON_DEPTH
};

// Parses a message's content without ever holding a value nested deeper
// than MAX_JSON_DEPTH. When the content is too deep, *msg holds only the
// message's id where it is a number or a string (so that the refusal can
// answer the request). Throws std::bad_alloc.
t_content_kind parse_content(const std::string &content, json *msg);

// The id of a request as a refusal names it: msg's id when it is a number
// or a string, else null.
json request_id(const json &msg);

// Empties v from its leaves up and leaves null, allocating nothing on the
// way (a JSON value's destructor allocates a list of its children, and
// would end the process where memory has run out). v must be no deeper
// than MAX_JSON_DEPTH.
void release(json &v) noexcept;

typedef struct s_open_document {
  t_document doc;
  // The colouring of doc as it stands, or null; its symbols, folds and
  // diagnostics when derived.
  std::unique_ptr<t_analysis> analysis;
  bool derived = false;
  // The analysis's colouring kept across edits, made at the first edit
  // after the document was coloured.
  t_incremental_ptr incremental;
  std::vector<std::uint32_t> tokens;     // the last semantic tokens sent
  std::vector<std::uint32_t> token_line; // the line of each of them
  std::size_t token_lines = 0;           // the document's lines then
  std::string tokens_id;                 // and their result id
  // The lines changed since: from dirty_first on, except the last
  // clean_tail lines (all: 0 and 0).
  std::size_t dirty_first = 0;
  std::size_t clean_tail = 0;
} t_open_document;

class t_server {
 public:
  // sink writes the content of one message to the client.
  explicit t_server(std::function<void(const std::string &)> sink) : sink_(std::move(sink)) {}

  // One message's content as read; parse failures are answered here.
  void handle_content(const std::string &content);
  // One parsed message, no deeper than MAX_JSON_DEPTH; it is released
  // before handle returns.
  void handle(json msg);
  // A message whose content is not JSON.
  void handle_not_json();
  // A message nested too deep; id is its id where it has one, else null.
  void handle_too_deep(const json &id);
  // A message that memory ran out for while it was read or parsed (id as
  // above).
  void handle_no_memory(const json &id);
  // A message the reader could not take whole.
  void handle_read_failure(t_read_result why);
  // Notes a request as read and not yet answered, so that a cancellation
  // read after it counts; safe from another thread. (handle notes each
  // request itself; a reader on a thread of its own notes them earlier.)
  void note_request(const json &id);
  // Marks a request noted and not yet answered as cancelled; when it is the
  // one being answered, its colouring ends at the next line. Safe from
  // another thread.
  void cancel(const json &id);

  // Whether the workspace folders are read for definitions (on unless a
  // caller, such as the fuzz target, turns it off).
  void set_folder_index(bool on) { index_folders_ = on; }

  bool exited() const { return exited_; }
  // The exit code: 0 after shutdown then exit, else 1.
  int exit_code() const { return shut_down_ ? 0 : 1; }

 private:
  // A method the server takes: a request's handler gives its result (or
  // throws t_error), a notification's gives nothing. Each reads its params
  // into its own typed struct first (see protocol.h).
  typedef t_result (t_server::*t_request_handler)(json &params);
  typedef void (t_server::*t_notification_handler)(json &params);
  typedef struct s_method {
    const char *name;
    t_request_handler request;            // null for a notification
    t_notification_handler notification;  // null for a request
  } t_method;
  static const t_method methods_[];
  static const t_method *find_method(const std::string &name, bool request);

  template <typename P, t_result (t_server::*F)(const P &)>
  t_result typed_request(json &params) {
    P p;
    read_params(params, &p);
    return (this->*F)(p);
  }
  template <typename P, void (t_server::*F)(P &)>
  void typed_notification(json &params) {
    P p;
    read_params(params, &p);
    (this->*F)(p);
  }

  void dispatch(json &msg);
  void request(const std::string &method, const json &id, json &params);
  void notification(const std::string &method, json &params);
  // The one way a request is answered: its result, or its error.
  void answer(const json &id, t_result &result);
  void answer_error(const json &id, int code, const std::string &message);

  t_result initialize(const t_initialize_params &p);
  t_result shutdown(const t_no_params &p);
  t_result semantic_tokens_full(const t_document_params &p);
  t_result semantic_tokens_delta(const t_tokens_delta_params &p);
  t_result semantic_tokens_range(const t_tokens_range_params &p);
  t_result document_symbols(const t_document_params &p);
  t_result workspace_symbols(const t_query_params &p);
  t_result definition(const t_position_params &p);
  t_result folding_ranges(const t_document_params &p);
  void initialized(t_no_params &p);
  void did_open(t_open_params &p);
  void did_change(t_change_params &p);
  void did_close(t_document_params &p);
  void cancel_request(t_cancel_params &p);
  void exit(t_no_params &p);

  t_result tokens_answer(t_open_document *d, const std::optional<std::string> *previous);
  bool tokens_edit(t_open_document *d, const t_analysis &a, json *edits);
  void apply_change(t_open_document *d, const t_content_change &c);
  void publish_diagnostics(t_open_document *d);
  t_open_document *find_document(const std::string &uri);
  // The document's colouring; with derive, its symbols, folds and
  // diagnostics too.
  const t_analysis &analysis_of(t_open_document *d, bool derive = true);
  json range_json(const t_source &src, const t_analysis &a, t_span span);
  json symbol_json(const t_source &src, const t_analysis &a, const t_symbol &s);
  void send(const json &msg);

  std::function<void(const std::string &)> sink_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool exited_ = false;
  bool diagnostics_ = true;
  bool index_folders_ = true;
  t_units units_ = UNITS_UTF16;
  std::vector<std::string> folders_;  // workspace folders' paths
  std::map<std::string, t_open_document> docs_;
  t_workspace_index index_;
  std::uint64_t next_result_ = 1;
  std::mutex cancel_mutex_;
  // Requests read and not yet answered, by id as JSON text: whether they
  // were cancelled.
  std::map<std::string, bool> pending_;
  std::string answering_;              // the id of the request being answered
  std::atomic<bool> stop_{false};      // raised when that request is cancelled
};

}  // namespace kelvara
