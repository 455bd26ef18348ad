#include "lsp/workspace.h"

#include <cctype>
#include <filesystem>

#include "lsp/uri.h"
#include "platform/folders.h"

namespace kelvara {

// Scripts looked for in the workspace folders, and how many at most.
enum { MAX_INDEXED_FILES = 20000 };
static const std::size_t MAX_INDEXED_BYTES = 64u << 20;

namespace {

struct t_walk {
  t_units units;
  t_workspace_index *index;
  std::size_t files = 0;
};

bool is_script_path(const char *name) {
  std::string ext = std::filesystem::path(name).extension().string();
  for (char &c : ext) c = (char)std::tolower((unsigned char)c);
  return ext == ".mrc" || ext == ".als";
}

// Whether the real path real lies inside the folder whose real path is root.
bool inside_folder(const std::string &root, const std::string &real) {
  if (root.empty() || real.size() <= root.size() || real.compare(0, root.size(), root) != 0) return false;
  const std::string separators = "/\\";
  return separators.find(root.back()) != std::string::npos || separators.find(real[root.size()]) != std::string::npos;
}

void index_script(t_walk *w, const std::string &path) {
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
  std::vector<t_indexed_symbol> &out = (*w->index)[path_to_uri(std::filesystem::path(path).generic_string())];
  each_symbol(a.symbols, "", [&](const t_symbol &s, const std::string &container) {
    out.push_back({s.name, container, s.kind, source_range(src, a, s.range, w->units),
                   source_range(src, a, s.selection, w->units)});
  });
}

// Indexes the scripts of the folder at path and of its subfolders, root
// being the workspace folder's real path.
void index_folder(t_walk *w, const std::string &root, const std::string &path) {
  t_folder_reader folder;
  if (!folder.open(path)) return;
  const std::string path_slash = path.back() == '/' ? path : path + "/";
  const char *name;
  t_entry_kind kind;
  while (w->files < MAX_INDEXED_FILES && folder.next(&name, &kind)) {
    if (kind == t_entry_kind::folder) {
      if (name[0] != '.') index_folder(w, root, path_slash + name);
      continue;
    }
    if (!is_script_path(name)) continue;
    const std::string file = path_slash + name;
    if (kind == t_entry_kind::link) {
      bool to_folder = false;
      if (!folder.follow(name, &to_folder) || to_folder || !inside_folder(root, real_path(file.c_str()))) continue;
    }
    ++w->files;
    index_script(w, file);
  }
}

}  // namespace

void index_workspace(const std::vector<std::string> &folders, t_units units, t_workspace_index *index) {
  index->clear();
  t_walk w{units, index};
  for (const std::string &folder : folders) {
    if (folder.empty()) continue;
    index_folder(&w, real_path(folder.c_str()), folder);
  }
}

}  // namespace kelvara
