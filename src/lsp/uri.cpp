/*
 * Turns file URIs into local paths and back, sharing one drive test so that the slash added before
 * a drive on the way out is dropped on the way in.
 */
#include "lsp/uri.h"

#include <cctype>
#include <filesystem>

namespace kelvara {

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether path starts with a drive (C:), on a system whose paths have
// drives.
static bool has_drive(const std::string &path) {
  // Asked of the library once: "C:/" has a root name on Windows but not on POSIX systems.
  static const bool drives = std::filesystem::path("C:/").has_root_name();
  return drives && path.size() >= 2 && std::isalpha((unsigned char)path[0]) && path[1] == ':';
}

std::string uri_to_path(const std::string &uri) {
  static const char scheme[] = "file://";
  // An empty result means the URI names no local file.
  if (uri.compare(0, sizeof scheme - 1, scheme) != 0) return "";
  std::string path;
  std::size_t k = sizeof scheme - 1;
  // file://host/path: only the local host is ours.
  const std::size_t slash = uri.find('/', k);
  if (slash == std::string::npos) return "";
  const std::string host = uri.substr(k, slash - k);
  if (!host.empty() && host != "localhost") return "";
  // Starts at the slash itself, so path is never empty and substr(1) below cannot throw.
  for (k = slash; k < uri.size(); k++) {
    // A % without two hex digits after it is kept as it stands; %41 gives 4 * 16 + 1 = 65, 'A'.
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

}  // namespace kelvara
