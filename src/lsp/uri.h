// file: URIs, as clients name documents and workspace folders, and the
// paths they stand for.
#pragma once

#include <string>

namespace kelvara {

// The path of a file: URI on this machine (percent escapes decoded; a drive
// letter's leading slash dropped where paths have drives); empty for any
// other scheme or another host.
std::string uri_to_path(const std::string &uri);
// The file: URI of a path: each byte outside the unreserved ones escaped.
std::string path_to_uri(const std::string &path);

}  // namespace kelvara
