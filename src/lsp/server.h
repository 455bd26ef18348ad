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
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/analysis.h"
#include "lsp/document.h"
#include "lsp/message_reader.h"

namespace kelvara {

using json = nlohmann::json;

// JSON-RPC and protocol error codes.
enum {
  ERR_PARSE = -32700,
  ERR_INVALID_REQUEST = -32600,
  ERR_METHOD_NOT_FOUND = -32601,
  ERR_INVALID_PARAMS = -32602,
  ERR_INTERNAL = -32603,
  ERR_NOT_INITIALIZED = -32002,
  ERR_REQUEST_CANCELLED = -32800,
};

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

// A definition found in a workspace file that is not open, with its
// positions in the client's units.
typedef struct s_range {
  t_position start;
  t_position end;
} t_range;

typedef struct s_indexed_symbol {
  std::string name;
  std::string container;
  int kind;
  t_range range;
  t_range selection;
} t_indexed_symbol;

typedef struct s_open_document {
  t_document doc;
  std::unique_ptr<t_analysis> analysis;  // of doc as it stands, or null
  std::vector<std::uint32_t> tokens;     // the last semantic tokens sent
  std::string tokens_id;                 // and their result id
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
  void dispatch(json &msg);
  void request(const std::string &method, const json &id, const json &params);
  void notification(const std::string &method, json &params);
  json answer(const std::string &method, const json &params, const json &id);
  json initialize(const json &params);
  void did_open(json &params);
  void did_change(const json &params);
  void did_close(const json &params);
  json semantic_tokens_full(const json &params, bool delta);
  json semantic_tokens_range(const json &params);
  json document_symbols(const json &params);
  json workspace_symbols(const json &params);
  json definition(const json &params);
  json folding_ranges(const json &params);
  void publish_diagnostics(t_open_document *d);
  void index_workspace();
  void index_folder(const std::string &root, const std::string &path, std::size_t *files);
  void index_script(const std::string &path);
  t_open_document *find_document(const json &params);
  const t_analysis &analysis_of(t_open_document *d);
  t_range source_range(const t_source &src, const t_analysis &a, t_span span);
  json range_json(const t_source &src, const t_analysis &a, t_span span);
  json symbol_json(const t_source &src, const t_analysis &a, const t_symbol &s);
  void send(const json &msg);
  void reply(const json &id, const json &result);
  void reply_error(const json &id, int code, const std::string &message);

  std::function<void(const std::string &)> sink_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool exited_ = false;
  bool diagnostics_ = true;
  bool index_folders_ = true;
  t_units units_ = UNITS_UTF16;
  std::vector<std::string> folders_;  // workspace folders' paths
  std::map<std::string, t_open_document> docs_;
  std::map<std::string, std::vector<t_indexed_symbol>> index_;  // by URI
  std::uint64_t next_result_ = 1;
  // A result written as JSON text by the request just answered, in place of
  // its JSON value (empty: none).
  std::string raw_result_;
  std::mutex cancel_mutex_;
  // Requests read and not yet answered, by id as JSON text: whether they
  // were cancelled.
  std::map<std::string, bool> pending_;
  std::string answering_;              // the id of the request being answered
  std::atomic<bool> stop_{false};      // raised when that request is cancelled
};

// file:// URIs and paths.
std::string uri_to_path(const std::string &uri);
std::string path_to_uri(const std::string &path);

}  // namespace kelvara
