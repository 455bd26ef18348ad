// The workspace index: the definitions in the scripts of the workspace
// folders that are not open, for workspace symbols and definitions.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "lsp/analysis.h"

namespace kelvara {

// A definition found in a workspace file, with its positions in the
// client's units.
typedef struct s_indexed_symbol {
  std::string name;
  std::string container;
  int kind;
  t_range range;
  t_range selection;
} t_indexed_symbol;

// The definitions of each script file, by the file's URI.
typedef std::map<std::string, std::vector<t_indexed_symbol>> t_workspace_index;

// Calls fn(symbol, container name) for each definition in symbols and in
// the groups and menus they hold, flat.
template <typename F>
void each_symbol(const std::vector<t_symbol> &symbols, const std::string &container, F fn) {
  for (const t_symbol &s : symbols) {
    fn(s, container);
    each_symbol(s.children, s.name, fn);
  }
}

// Indexes the scripts (.mrc, .als) in folders and their subfolders, walked
// with the platform's folder reader: hidden folders and links to folders
// are passed over, a link to a script is taken only when the script lies
// inside the workspace folder, and at most a fixed number of files of a
// fixed size are read. *index is emptied first.
void index_workspace(const std::vector<std::string> &folders, t_units units, t_workspace_index *index);

}  // namespace kelvara
