/*
 * Fills the typed params of each method from a message's JSON, the overload of read_params being
 * chosen by the struct's type. Members that a method cannot do without are read with at and get,
 * which throw json::exception when they are absent or of the wrong type; optional ones are looked
 * for first and otherwise leave the struct's default. Params are taken by a mutable reference
 * because document text is moved out of them.
 */
#include "lsp/protocol.h"

#include "lsp/uri.h"

namespace kelvara {

static t_position read_position(const json &p) {
  return {p.at("line").get<std::int64_t>(), p.at("character").get<std::int64_t>()};
}

static std::string document_uri(const json &params) {
  return params.at("textDocument").at("uri").get<std::string>();
}

void read_params(json &, t_no_params *) {}

// Nothing is required here: a member that is absent or of the wrong type is passed over, so
// initialize does not fail on its params.
void read_params(json &params, t_initialize_params *out) {
  const json *encodings = nullptr;
  if (params.contains("capabilities") && params["capabilities"].is_object()) {
    const json &caps = params["capabilities"];
    if (caps.contains("general") && caps["general"].is_object() && caps["general"].contains("positionEncodings"))
      encodings = &caps["general"]["positionEncodings"];
  }
  if (encodings && encodings->is_array())
    for (const json &e : *encodings)
      if (e == "utf-8") out->utf8 = true;
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    const json &opts = params["initializationOptions"];
    if (opts.contains("diagnostics") && opts["diagnostics"].is_boolean()) out->diagnostics = opts["diagnostics"];
  }
  // The first form present wins, even an empty array of folders; a null does not count as present.
  // Only rootPath is a path already, the others are URIs.
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
    for (const json &f : params["workspaceFolders"])
      if (f.is_object() && f.contains("uri") && f["uri"].is_string()) out->folders.push_back(uri_to_path(f["uri"]));
  } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
    out->folders.push_back(uri_to_path(params["rootUri"]));
  } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
    out->folders.push_back(params["rootPath"]);
  }
}

void read_params(json &params, t_document_params *out) { out->uri = document_uri(params); }

void read_params(json &params, t_tokens_delta_params *out) {
  out->uri = document_uri(params);
  // With no previous id, or a null one, previous stays unset and the tokens are answered whole.
  if (params.contains("previousResultId") && params["previousResultId"].is_string())
    out->previous = params["previousResultId"].get<std::string>();
}

void read_params(json &params, t_tokens_range_params *out) {
  out->uri = document_uri(params);
  const json &r = params.at("range");
  out->first = r.at("start").at("line").get<std::int64_t>();
  out->last = r.at("end").at("line").get<std::int64_t>();
  if (r["end"].at("character").get<std::int64_t>() == 0 && out->last > out->first) out->last--;
}

void read_params(json &params, t_position_params *out) {
  out->uri = document_uri(params);
  out->position = read_position(params.at("position"));
}

void read_params(json &params, t_query_params *out) {
  if (params.contains("query")) out->query = params["query"].get<std::string>();
}

void read_params(json &params, t_open_params *out) {
  json &td = params.at("textDocument");
  out->uri = td.at("uri").get<std::string>();
  if (td.contains("version") && td["version"].is_number_integer()) out->version = td["version"].get<std::int64_t>();
  out->text = std::move(td.at("text").get_ref<std::string &>());
}

void read_params(json &params, t_change_params *out) {
  out->uri = document_uri(params);
  // Indexing a const value needs the key to exist; document_uri has thrown already if it does not.
  const json &td = params["textDocument"];
  if (td.contains("version") && td["version"].is_number_integer()) out->version = td["version"].get<std::int64_t>();
  // The changes before a malformed one are kept: they are applied, as the
  // client made them one after the other.
  try {
    for (json &change : params.at("contentChanges")) {
      t_content_change c{};
      // Moved before the range is read: a change whose range is malformed is not kept, and its
      // text goes with it.
      c.text = std::move(change.at("text").get_ref<std::string &>());
      c.whole = !change.contains("range");
      if (!c.whole) {
        const json &r = change["range"];
        c.start = read_position(r.at("start"));
        c.end = read_position(r.at("end"));
      }
      out->changes.push_back(std::move(c));
    }
  } catch (const json::exception &) {
    out->complete = false;
  }
}

void read_params(json &params, t_cancel_params *out) {
  if (params.contains("id")) out->id = params["id"];
}

json range_to_json(t_position start, t_position end) {
  return {{"start", {{"line", start.line}, {"character", start.character}}},
          {"end", {{"line", end.line}, {"character", end.character}}}};
}

}  // namespace kelvara
