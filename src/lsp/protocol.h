// The messages the server takes, as typed values: each method's params
// read from a message's JSON into a struct of its own, and a request's
// answer (a result or an error). Reading throws json::exception where the
// params have the wrong shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/document.h"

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

// An error answer, thrown by a request's handler.
typedef struct s_error {
  int code;
  std::string message;
} t_error;

// Room kept at the start of a raw result for the head of the message that
// carries it: "{"jsonrpc":"2.0","id":ID,"result":", most ids needing no more.
enum { RAW_HEAD = 64 };

// A request's result: a JSON value, or, where a value would be large (a
// whole document's tokens), JSON text written directly, after RAW_HEAD bytes
// of room for the message's head.
typedef struct s_result {
  json value;
  std::string raw;  // used when not empty
} t_result;

typedef struct s_no_params {
} t_no_params;

typedef struct s_initialize_params {
  bool utf8 = false;                  // the client counts positions in UTF-8 bytes
  std::optional<bool> diagnostics;    // initializationOptions.diagnostics
  std::vector<std::string> folders;   // the workspace folders' paths
} t_initialize_params;

// A request about one document: textDocument.uri.
typedef struct s_document_params {
  std::string uri;
} t_document_params;

typedef struct s_tokens_delta_params {
  std::string uri;
  std::optional<std::string> previous;  // previousResultId
} t_tokens_delta_params;

// semanticTokens/range: the lines asked for, [first, last] (a range ending
// at a line's start leaves that line out).
typedef struct s_tokens_range_params {
  std::string uri;
  std::int64_t first;
  std::int64_t last;
} t_tokens_range_params;

typedef struct s_position_params {
  std::string uri;
  t_position position;
} t_position_params;

typedef struct s_query_params {
  std::string query;
} t_query_params;

typedef struct s_open_params {
  std::string uri;
  std::int64_t version = 0;
  std::string text;  // taken from the message, not copied
} t_open_params;

typedef struct s_content_change {
  bool whole;  // the whole text (no range)
  t_position start;
  t_position end;
  std::string text;
} t_content_change;

typedef struct s_change_params {
  std::string uri;
  std::optional<std::int64_t> version;
  // The changes up to the first malformed one; complete tells whether all
  // were well formed.
  std::vector<t_content_change> changes;
  bool complete = true;
} t_change_params;

typedef struct s_cancel_params {
  std::optional<json> id;
} t_cancel_params;

void read_params(json &params, t_no_params *out);
void read_params(json &params, t_initialize_params *out);
void read_params(json &params, t_document_params *out);
void read_params(json &params, t_tokens_delta_params *out);
void read_params(json &params, t_tokens_range_params *out);
void read_params(json &params, t_position_params *out);
void read_params(json &params, t_query_params *out);
void read_params(json &params, t_open_params *out);
void read_params(json &params, t_change_params *out);
void read_params(json &params, t_cancel_params *out);

// The JSON of a range of positions.
json range_to_json(t_position start, t_position end);

}  // namespace kelvara
