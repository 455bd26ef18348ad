#include "lsp/analysis.h"

#include <algorithm>

namespace kelvara {

const char *const token_type_names[CAT_COUNT] = {
    "macro",          // identifier: $name, evaluated where it stands
    "variable",       // %name
    "window",         // @name
    "method",         // command word
    "label",          // goto label
    "eventKeyword",   // on
    "event",          // event name
    "parameter",      // event header field: level, match text, target
    "comment",        // ; and rem comments
    "string",         // menu item label
    "keyword",        // if, while, goto, ...
    "dialogKeyword",  // dialog
    "menuKeyword",    // menu
    "aliasKeyword",   // alias
    "class",          // dialog name
    "namespace",      // menu target
    "function",       // alias name
    "rawKeyword",     // raw
    "ctcpKeyword",    // ctcp
};
const char *const token_modifier_names[1] = {"declaration"};

static bool is_declaration(int cat) {
  return cat == CAT_ALIAS_NAME || cat == CAT_DIALOG_NAME || cat == CAT_MENU_TARGET;
}

static unsigned char fold_ascii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }

bool same_name(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); k++)
    if (fold_ascii((unsigned char)a[k]) != fold_ascii((unsigned char)b[k])) return false;
  return true;
}

// The units of the characters in s[from, to) as the client counts them.
static std::int64_t span_units(const t_source &src, std::size_t from, std::size_t to, t_units units) {
  if (!src.file_bytes) return count_units(*src.text, from, to, units);
  std::int64_t u = 0;
  const char *s = src.text->data();
  while (from < to) {
    std::uint32_t cp;
    from += shown_char(s + from, to - from, &cp);
    u += units == UNITS_UTF16 ? (cp > 0xFFFF ? 2 : 1) : (cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4);
  }
  return u;
}

static std::size_t line_of(const t_analysis &a, std::size_t off) {
  return (std::size_t)(std::upper_bound(a.line_start.begin(), a.line_start.end(), off) - a.line_start.begin()) - 1;
}

// The offset in src's text of the first coloured byte of line k.
static std::size_t text_line_start(const t_source &src, const t_analysis &a, std::size_t k) {
  return src.lines->start[k] + (k == 0 ? a.skipped : 0);
}

t_position source_position(const t_source &src, const t_analysis &a, std::size_t off, t_units units) {
  const std::size_t line = line_of(a, off);
  const std::size_t from = text_line_start(src, a, line);
  const std::size_t to = std::min(from + (off - a.line_start[line]), src.lines->content_end[line]);
  return {(std::int64_t)line, span_units(src, src.lines->start[line], to, units)};
}

t_range source_range(const t_source &src, const t_analysis &a, t_span span, t_units units) {
  return {source_position(src, a, span.start, units), source_position(src, a, span.end, units)};
}

std::size_t coloured_offset(const t_source &src, const t_analysis &a, std::size_t text_off) {
  const auto &start = src.lines->start;
  const std::size_t line = (std::size_t)(std::upper_bound(start.begin(), start.end(), text_off) - start.begin()) - 1;
  const std::size_t from = text_line_start(src, a, line);
  const std::size_t col = std::min(text_off, src.lines->content_end[line]) - std::min(text_off, from);
  return a.line_start[line] + col;
}

static int category_at(const t_analysis &a, std::size_t off) {
  return off < a.colouring.category.size() ? a.colouring.category[off] : CAT_NONE;
}

// The end of the run of one category that starts at off, within [off, lim).
static std::size_t run_end(const t_analysis &a, std::size_t off, std::size_t lim) {
  const int cat = category_at(a, off);
  while (off < lim && category_at(a, off) == cat) off++;
  return off;
}

std::vector<std::uint32_t> semantic_tokens(const t_source &src, const t_analysis &a, t_units units,
                                           std::int64_t first, std::int64_t last) {
  std::vector<std::uint32_t> data;
  const std::int64_t lines = (std::int64_t)a.line_start.size();
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, lines - 1);
  std::int64_t prev_line = 0, prev_col = 0;
  const std::size_t shown = a.colouring.category.size();
  for (std::int64_t line = first; line <= last; line++) {
    const std::size_t text_start = text_line_start(src, a, (std::size_t)line);
    const std::size_t length = src.lines->content_end[(std::size_t)line] - text_start;
    const std::size_t from = a.line_start[(std::size_t)line];
    if (from >= shown) break;
    const std::size_t lim = std::min(from + length, shown);
    // Units from the line's start to pos.
    std::int64_t col = span_units(src, src.lines->start[(std::size_t)line], text_start, units);
    for (std::size_t pos = from; pos < lim;) {
      const std::size_t end = run_end(a, pos, lim);
      const std::int64_t width = span_units(src, text_start + (pos - from), text_start + (end - from), units);
      const int cat = category_at(a, pos);
      if (cat != CAT_NONE) {
        const std::int64_t dl = line - prev_line;
        data.push_back((std::uint32_t)dl);
        data.push_back((std::uint32_t)(dl ? col : col - prev_col));
        data.push_back((std::uint32_t)width);
        data.push_back((std::uint32_t)cat);
        data.push_back(is_declaration(cat) ? 1u : 0u);
        prev_line = line;
        prev_col = col;
      }
      col += width;
      pos = end;
    }
  }
  return data;
}

std::vector<std::string> called_names(const t_analysis &a, std::size_t off, t_span *span) {
  const int cat = category_at(a, off);
  if (cat != CAT_COMMAND && cat != CAT_IDENT && cat != CAT_ALIAS_NAME) return {};
  std::size_t start = off, end = off;
  while (start > 0 && category_at(a, start - 1) == cat && a.bytes[start - 1] != ' ') start--;
  while (end < a.colouring.category.size() && category_at(a, end) == cat && a.bytes[end] != ' ') end++;
  // An identifier's '$', a command's '/' and its '.' and '!' prefixes are
  // not part of the name; the arguments' '(' ends it.
  std::size_t name = start;
  while (name < end && (a.bytes[name] == '$' || a.bytes[name] == '/' || a.bytes[name] == '.' || a.bytes[name] == '!'))
    name++;
  std::size_t name_end = name;
  while (name_end < end && a.bytes[name_end] != '(') name_end++;
  if (name == name_end) return {};
  *span = {start, end};
  std::vector<std::string> names{a.bytes.substr(name, name_end - name)};
  // An identifier's dots either belong to an alias's name ($foo.bar for
  // alias foo.bar) or start a property ($foo.bar for alias foo): each
  // shorter name, cut at a dot, follows.
  if (cat == CAT_IDENT)
    for (std::size_t k = name_end; k-- > name + 1;)
      if (a.bytes[k] == '.') names.push_back(a.bytes.substr(name, k - name));
  return names;
}

namespace {

// The facts of one line of the coloured bytes.
struct t_line_view {
  std::size_t start;    // first byte
  std::size_t end;      // end of its content
  std::size_t content;  // its first byte that is not a blank or a tab
  int depth_before;     // brace depth at its start
  int depth_after;      // at its end
};

std::vector<t_line_view> line_views(const t_analysis &a, const t_source &src) {
  std::vector<t_line_view> views;
  std::size_t b = 0;
  int depth = 0;
  const auto &braces = a.colouring.braces;
  for (std::size_t k = 0; k < a.line_start.size(); k++) {
    t_line_view v;
    v.start = a.line_start[k];
    v.end = v.start + (src.lines->content_end[k] - text_line_start(src, a, k));
    v.content = v.start;
    while (v.content < v.end && (a.bytes[v.content] == ' ' || a.bytes[v.content] == '\t')) v.content++;
    v.depth_before = depth;
    while (b < braces.size() && (std::size_t)braces[b].pos < v.end + 2) depth = braces[b++].depth;
    v.depth_after = depth;
    views.push_back(v);
  }
  return views;
}

std::string trimmed(const std::string &s) {
  std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" \t") + 1 - from);
}

std::vector<std::string> split_fields(const std::string &s) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    std::size_t colon = s.find(':', from);
    fields.push_back(trimmed(s.substr(from, colon == std::string::npos ? std::string::npos : colon - from)));
    if (colon == std::string::npos) return fields;
    from = colon + 1;
  }
}

// The definition that starts with the definition word at [word, word_end)
// on line v, reaching to the end of line last; false when it names nothing.
bool definition_symbol(const t_analysis &a, const t_line_view &v, std::size_t word, std::size_t word_end,
                       std::size_t range_end, t_symbol *sym) {
  const int cat = category_at(a, word);
  sym->range = {v.start, range_end};
  // The header: the rest of the line up to the brace that opens the body.
  std::size_t header_end = v.end;
  // The braces are in the order of the text: the search starts at the
  // first one past the word.
  const std::vector<t_brace> &braces = a.colouring.braces;
  auto br = std::lower_bound(braces.begin(), braces.end(), word_end,
                             [](const t_brace &b, std::size_t pos) { return (std::size_t)b.pos < pos; });
  for (; br != braces.end() && (std::size_t)br->pos < v.end; ++br)
    if (br->open) {
      header_end = (std::size_t)br->pos;
      break;
    }
  const std::string header = trimmed(a.bytes.substr(word_end, header_end - word_end));
  const std::string word_text = a.bytes.substr(word, word_end - word);
  if (cat == CAT_ALIAS || cat == CAT_DIALOG) {
    const int name_cat = cat == CAT_ALIAS ? CAT_ALIAS_NAME : CAT_DIALOG_NAME;
    std::size_t p = word_end;
    while (p < v.end && category_at(a, p) != name_cat) p++;
    if (p == v.end) return false;
    const std::size_t e = run_end(a, p, v.end);
    sym->name = a.bytes.substr(p, e - p);
    sym->detail = trimmed(a.bytes.substr(word_end, p - word_end));  // the switches, such as -l
    sym->kind = cat == CAT_ALIAS ? KIND_FUNCTION : KIND_CLASS;
    sym->selection = {p, e};
    return true;
  }
  sym->selection = {word, std::max(word_end, std::min(header_end, word_end + 1 + header.size()))};
  if (cat == CAT_MENU) {
    sym->name = word_text + " " + header;
    sym->kind = KIND_OBJECT;
    return true;
  }
  const std::vector<std::string> f = split_fields(header);
  auto field = [&](std::size_t k) { return k < f.size() ? f[k] : std::string(); };
  sym->kind = KIND_EVENT;
  if (cat == CAT_RAW) {
    sym->name = word_text + " " + field(0);
    sym->detail = field(1);
  } else {  // on and ctcp: level and event name (or ctcp message)
    sym->name = word_text + " " + field(0) + ":" + field(1);
    sym->detail = cat == CAT_ON ? (f.size() > 3 ? field(2) + ":" + field(3) : field(2)) : field(2);
  }
  return true;
}

// The items of the menu whose header is line first and whose block ends on
// line last: each item line at the block's own depth, under the submenu
// line before it with one dot less ("Label" alone opens a submenu,
// "Label:command" is an item, "-" a separator, which is left out).
void find_menu_items(const t_analysis &a, const std::vector<t_line_view> &views, std::size_t first, std::size_t last,
                     t_symbol *menu) {
  struct t_open_item {
    int dots;
    t_symbol *sym;
  };
  std::vector<t_open_item> open;  // the submenus that hold the next item, innermost last
  for (std::size_t k = first + 1; k <= last; k++) {
    const t_line_view &v = views[k];
    if (v.depth_before != 1) continue;  // an item's own block
    std::size_t p = v.content;
    int dots = 0;
    for (; p < v.end && (a.bytes[p] == '.' || a.bytes[p] == ' ' || a.bytes[p] == '\t'); p++) dots += a.bytes[p] == '.';
    if (p == v.end || a.bytes[p] == '}' || category_at(a, p) == CAT_COMMENT) continue;
    // The label ends at the first ':' outside brackets.
    std::size_t colon = p;
    for (int depth = 0; colon < v.end && !(a.bytes[colon] == ':' && depth == 0); colon++)
      depth += a.bytes[colon] == '(' ? 1 : a.bytes[colon] == ')' && depth > 0 ? -1 : 0;
    std::size_t label_end = colon;
    while (label_end > p && (a.bytes[label_end - 1] == ' ' || a.bytes[label_end - 1] == '\t')) label_end--;
    const std::string label = a.bytes.substr(p, label_end - p);
    if (label.empty() || label == "-") continue;
    std::size_t end_line = k;
    while (end_line < last && views[end_line].depth_after > 1) end_line++;
    t_symbol item;
    item.name = label;
    item.kind = colon < v.end ? KIND_METHOD : KIND_OBJECT;
    if (colon < v.end) item.detail = trimmed(a.bytes.substr(colon + 1, v.end - colon - 1));
    if (item.detail == "{") item.detail.clear();  // a block of commands on the lines below
    item.range = {v.start, views[end_line].end};
    item.selection = {p, label_end};
    while (!open.empty() && open.back().dots >= dots) open.pop_back();
    for (t_open_item &o : open) o.sym->range.end = std::max(o.sym->range.end, item.range.end);
    std::vector<t_symbol> &siblings = open.empty() ? menu->children : open.back().sym->children;
    siblings.push_back(std::move(item));
    // Only the innermost list grows while the items above it are open, so
    // the pointers kept stay good.
    open.push_back({dots, &siblings.back()});
  }
}

bool is_definition_word(int cat) {
  return cat == CAT_ON || cat == CAT_RAW || cat == CAT_CTCP || cat == CAT_ALIAS ||
         cat == CAT_DIALOG || cat == CAT_MENU;
}

// "#name on", "#name off" (0) or "#name end" (1) at the start of a line;
// -1 for any other line.
int group_line(const std::string &line, std::string *name) {
  if (line.empty() || line[0] != '#') return -1;
  std::size_t sp = line.find_first_of(" \t");
  if (sp == std::string::npos || sp == 1) return -1;
  std::string word = trimmed(line.substr(sp));
  for (char &c : word) c = (char)fold_ascii((unsigned char)c);
  *name = line.substr(0, sp);
  if (word == "on" || word == "off") return 0;
  if (word == "end") return 1;
  return -1;
}

bool starts_with(const std::string &s, const char *p) { return s.compare(0, std::char_traits<char>::length(p), p) == 0; }
bool ends_with(const std::string &s, const char *p) {
  const std::size_t n = std::char_traits<char>::length(p);
  return s.size() >= n && s.compare(s.size() - n, n, p) == 0;
}

// A /* */ comment: from its first line (which starts with "/*") to its last
// (which starts or ends with "*/"); last is the line count when it is never
// closed.
struct t_block_comment {
  std::size_t first, last;
};

std::vector<t_block_comment> block_comments(const t_analysis &a, const std::vector<t_line_view> &views) {
  std::vector<t_block_comment> out;
  auto text_of = [&](std::size_t k) { return trimmed(a.bytes.substr(views[k].content, views[k].end - views[k].content)); };
  for (std::size_t k = 0; k < views.size(); k++) {
    const std::string line = text_of(k);
    if (!starts_with(line, "/*") || (line.size() >= 4 && ends_with(line, "*/"))) continue;
    std::size_t m = k + 1;
    while (m < views.size() && !starts_with(text_of(m), "*/") && !ends_with(text_of(m), "*/")) m++;
    out.push_back({k, m});
    k = m;
  }
  return out;
}

void find_symbols(const t_analysis &a, const std::vector<t_line_view> &views,
                  const std::vector<t_block_comment> &comments, std::vector<t_symbol> *out) {
  t_symbol group;
  bool in_group = false;
  std::size_t c = 0;
  for (std::size_t k = 0; k < views.size(); k++) {
    const t_line_view &v = views[k];
    // Definitions inside a /* */ comment are left out.
    while (c < comments.size() && comments[c].last < k) c++;
    if (c < comments.size() && comments[c].first <= k) continue;
    if (v.depth_before != 0 || v.content >= v.end) continue;
    std::string gname;
    const int g = group_line(a.bytes.substr(v.content, v.end - v.content), &gname);
    if (g == 1 && in_group) {
      group.range.end = v.end;
      out->push_back(std::move(group));
      in_group = false;
      continue;
    }
    if (g == 0) {
      if (in_group) out->push_back(std::move(group));
      group = t_symbol();
      group.name = gname;
      group.detail = "group";
      group.kind = KIND_MODULE;
      group.range = {v.start, a.bytes.size()};
      group.selection = {v.content, v.content + gname.size()};
      in_group = true;
      continue;
    }
    const int cat = category_at(a, v.content);
    if (!is_definition_word(cat)) continue;
    std::size_t last = k;
    while (last + 1 < views.size() && views[last].depth_after > 0) last++;
    t_symbol sym;
    if (!definition_symbol(a, v, v.content, run_end(a, v.content, v.end), views[last].end, &sym)) continue;
    if (cat == CAT_MENU) find_menu_items(a, views, k, last, &sym);
    (in_group ? group.children : *out).push_back(std::move(sym));
  }
  if (in_group) out->push_back(std::move(group));
}

// The warnings and the folds.
void find_folds_and_warnings(t_analysis *a, const std::vector<t_line_view> &views,
                             const std::vector<t_block_comment> &comments) {
  // Brace blocks, as the engine counted the braces.
  std::vector<const t_brace *> open;
  for (const t_brace &br : a->colouring.braces) {
    if (br.open) {
      open.push_back(&br);
      continue;
    }
    if (br.depth == -1) a->diagnostics.push_back({{(std::size_t)br.pos, (std::size_t)br.pos + 1}, "this } closes no open block"});
    if (open.empty()) continue;
    const std::int64_t first = (std::int64_t)line_of(*a, (std::size_t)open.back()->pos);
    const std::int64_t last = (std::int64_t)line_of(*a, (std::size_t)br.pos) - 1;
    if (last > first) a->folds.push_back({first, last, false});
    open.pop_back();
  }
  const std::size_t still_open = (std::size_t)std::max(a->colouring.final_depth, 0);
  for (std::size_t k = open.size() - std::min(still_open, open.size()); k < open.size(); k++)
    a->diagnostics.push_back(
        {{(std::size_t)open[k]->pos, (std::size_t)open[k]->pos + 1}, "this { is still open at the end of the script"});

  // /* */ comments, and runs of comment lines.
  for (const t_block_comment &bc : comments) {
    if (bc.last == views.size()) {
      const t_line_view &v = views[bc.first];
      a->diagnostics.push_back({{v.content, v.content + 2}, "this /* comment is never closed"});
    }
    const std::size_t last = std::min(bc.last, views.size() - 1);
    if (last > bc.first) a->folds.push_back({(std::int64_t)bc.first, (std::int64_t)last, true});
  }
  std::sort(a->diagnostics.begin(), a->diagnostics.end(),
            [](const t_diagnostic &x, const t_diagnostic &y) { return x.span.start < y.span.start; });
  std::size_t comment_run = 0, comment_from = 0;
  for (std::size_t k = 0; k < views.size(); k++) {
    const t_line_view &v = views[k];
    const bool comment_line = v.content < v.end && category_at(*a, v.content) == CAT_COMMENT;
    if (comment_line) {
      if (comment_run++ == 0) comment_from = k;
    } else {
      if (comment_run >= 2) a->folds.push_back({(std::int64_t)comment_from, (std::int64_t)k - 1, true});
      comment_run = 0;
    }
  }
  if (comment_run >= 2) a->folds.push_back({(std::int64_t)comment_from, (std::int64_t)views.size() - 1, true});
  std::sort(a->folds.begin(), a->folds.end(), [](const t_fold &x, const t_fold &y) {
    return x.first_line != y.first_line ? x.first_line < y.first_line : x.last_line > y.last_line;
  });
}

}  // namespace

bool colour_source(const t_source &src, t_analysis *out, t_stop_flag stop) {
  *out = t_analysis();
  // A file's bytes come from the loader already.
  if (src.file_bytes)
    out->bytes = *src.text;
  else
    out->bytes = loaded_text(*src.text, &out->skipped);
  if (!colour_bytes(&out->bytes, &out->colouring, stop)) return false;
  const t_lines &lines = *src.lines;
  out->line_start.resize(lines.start.size());
  std::size_t at = 0;
  for (std::size_t k = 0; k < lines.start.size(); k++) {
    out->line_start[k] = at;
    at += lines.content_end[k] - text_line_start(src, *out, k) + 2;
  }
  for (std::size_t k = 0; k < lines.start.size(); k++) {
    const char *from = out->bytes.data() + out->line_start[k];
    bool opens, closes;
    comment_line_kind(from, from + (lines.content_end[k] - text_line_start(src, *out, k)), &opens, &closes);
    if (opens) out->comment_openers.push_back(k);
    if (closes) out->comment_closers.push_back(k);
  }
  return true;
}

void derive_facts(const t_source &src, t_analysis *out) {
  out->symbols.clear();
  out->folds.clear();
  out->diagnostics.clear();
  const std::vector<t_line_view> views = line_views(*out, src);
  const std::vector<t_block_comment> comments = block_comments(*out, views);
  find_symbols(*out, views, comments, &out->symbols);
  find_folds_and_warnings(out, views, comments);
}

void derive_warnings(const t_source &, t_analysis *out) {
  std::vector<t_diagnostic> &list = out->diagnostics;
  list.clear();
  const std::vector<t_brace> &braces = out->colouring.braces;
  for (const t_brace &br : braces)
    if (!br.open && br.depth == -1) list.push_back({{(std::size_t)br.pos, (std::size_t)br.pos + 1}, "this } closes no open block"});
  // The braces still open at the end: the last final_depth of those that
  // no "}" after them closes, found from the end (a "{" is closed by a "}"
  // after it where the "}"s between them outnumber the "{"s).
  std::size_t still_open = (std::size_t)std::max(out->colouring.final_depth, 0);
  for (std::size_t k = braces.size(), closes = 0; still_open > 0 && k-- > 0;) {
    if (!braces[k].open)
      closes++;
    else if (closes > 0)
      closes--;
    else {
      list.push_back({{(std::size_t)braces[k].pos, (std::size_t)braces[k].pos + 1},
                      "this { is still open at the end of the script"});
      still_open--;
    }
  }
  // A /* comment is closed by the first closing line after it; the next one
  // starts after that line.
  const std::vector<std::size_t> &opens = out->comment_openers, &closes = out->comment_closers;
  auto o = opens.begin();
  auto c = closes.begin();
  for (std::size_t line = 0;;) {
    o = std::lower_bound(o, opens.end(), line);
    if (o == opens.end()) break;
    c = std::upper_bound(c, closes.end(), *o);
    if (c == closes.end()) {
      std::size_t at = out->line_start[*o];
      while (out->bytes[at] == ' ' || out->bytes[at] == '\t') at++;
      list.push_back({{at, at + 2}, "this /* comment is never closed"});
      break;
    }
    line = *c + 1;
  }
  std::sort(list.begin(), list.end(),
            [](const t_diagnostic &x, const t_diagnostic &y) { return x.span.start < y.span.start; });
}

void comment_line_kind(const char *from, const char *to, bool *opens, bool *closes) {
  while (from < to && (*from == ' ' || *from == '\t')) from++;
  while (to > from && (to[-1] == ' ' || to[-1] == '\t')) to--;
  const std::size_t n = (std::size_t)(to - from);
  const bool starts_open = n >= 2 && from[0] == '/' && from[1] == '*';
  const bool starts_close = n >= 2 && from[0] == '*' && from[1] == '/';
  const bool ends_close = n >= 2 && to[-2] == '*' && to[-1] == '/';
  *opens = starts_open && !(n >= 4 && ends_close);
  *closes = starts_close || ends_close;
}

bool analyse(const t_source &src, t_analysis *out, t_stop_flag stop) {
  if (!colour_source(src, out, stop)) return false;
  derive_facts(src, out);
  return true;
}

}  // namespace kelvara
