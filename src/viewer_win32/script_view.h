// The script view of the Windows viewer: a child window that paints the
// control model's runs itself, with GDI, only the lines in sight, so that
// a script of any size shows at once. It holds no copy of the text: the
// lines are decoded from the model as they are painted. Selection by mouse
// and keys, find marks, line numbers, zoom and the built-in themes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kelvara/richedit.h"

namespace kelvara {

struct s_theme;

typedef struct s_script_view {
  HWND hwnd = nullptr;
  const t_richedit *re = nullptr;  // the model shown, or null
  // Where each line starts in the model's text, and one past the last.
  std::vector<std::uint32_t> line_start;
  std::size_t longest = 0;  // characters of the longest line, for the width
  const struct s_theme *theme = nullptr;  // null: the engine's colours
  int zoom = 0;                           // points added to the font's size
  int line_numbers = 0;
  // The selection, as model positions: the anchor and the caret.
  std::size_t anchor = 0, caret = 0;
  // The find marks: model positions and their length in bytes.
  std::vector<std::pair<std::size_t, std::size_t>> marks;
  long top = 0;   // first line in sight
  int left = 0;   // pixels scrolled to the right
  int dpi = 96;
  HFONT fonts[16] = {};  // by effect bits (bold, italic, underline, strikeout)
  int line_height = 16, digit_width = 8, ave_width = 7;
  int dragging = 0;
} t_script_view;

// The line starts of re's text, for view_set_model: the text is split at
// CR LF, CR and LF. Made on any thread.
void view_lines(const t_richedit *re, std::vector<std::uint32_t> *starts, std::size_t *longest);

// Registers the view's window class.
void register_script_view(HINSTANCE inst);
// Makes the view, a child of parent.
HWND create_script_view(HWND parent, t_script_view *v);
// Shows re with the line starts made by view_lines (taken over);
// keep_top: stay on the first line in sight (a reload).
void view_set_model(t_script_view *v, const t_richedit *re, std::vector<std::uint32_t> *starts,
                    std::size_t longest, int keep_top);
void view_set_theme(t_script_view *v, const struct s_theme *theme);
void view_set_zoom(t_script_view *v, int zoom);
void view_set_line_numbers(t_script_view *v, int on);
void view_set_dpi(t_script_view *v, int dpi);
// Lines of the model (1 for an empty text).
long view_line_count(const t_script_view *v);
// Scrolls so that line (from 1, clamped) is in sight and puts the caret at
// its start.
void view_go_to_line(t_script_view *v, long line);
// Selects [a, b) of the model and scrolls it into sight.
void view_select(t_script_view *v, std::size_t a, std::size_t b);
void view_select_all(t_script_view *v);
// The selection in the model, a <= b.
void view_selection(const t_script_view *v, std::size_t *a, std::size_t *b);
// The line of a model position (from 0).
long view_line_of(const t_script_view *v, std::size_t pos);
// The model's text as wide characters, with the model position of each
// (and one past the end), for searching.
void view_wide_text(const t_script_view *v, std::wstring *text, std::vector<std::uint32_t> *pos);
// The colours of the view's page: its background and default text.
COLORREF view_background(const t_script_view *v);

// Sent to the parent when the view wants a command of the window: the
// context menu at screen point (lParam), Ctrl+wheel zoom (wParam 1 in, 0 out).
enum { VIEW_NOTIFY_MENU = WM_APP + 40, VIEW_NOTIFY_ZOOM = WM_APP + 41 };

}  // namespace kelvara
