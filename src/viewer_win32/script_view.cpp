/*
 * Draws a text model in a child window of its own and handles scrolling, the caret and selection.
 * Positions are byte offsets in the model's text; lines are decoded to UTF-16 as they are needed,
 * and walk_line gives painting and hit testing the same layout of runs. The table built by
 * view_lines goes in with its model through view_set_model, and the model is only pointed to, so
 * it must outlive its use here. Changes to the view end in a repaint, and refresh brings the
 * scroll position back into range first. Zoom and menu requests go to the parent window as
 * messages.
 */
#include "viewer_win32/script_view.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "kelvara/colours.h"
#include "kelvara/textcodec.h"
#include "viewer_core/find_text.h"
#include "writers/theme.h"

namespace kelvara {

static const wchar_t view_class[] = L"KelvaraScriptView";
// The find marks' background, and the selection's colours.
static const COLORREF mark_colour = RGB(255, 210, 120);
// The two pads are in pixels; TAB_SPACES counts widths of a space.
enum { GUTTER_PAD = 6, TEXT_PAD = 3, TAB_SPACES = 4 };

// Fills starts with one entry per line and a closing entry of n + 1. CR, LF and CR LF each end a
// line: "ab\r\nc" gives 0, 4, 6 with longest 2, counted in bytes without line ends. An empty text
// gives 0, 1, which is one empty line.
void view_lines(const t_richedit *re, std::vector<std::uint32_t> *starts, std::size_t *longest) {
  const std::string &t = re->text;
  const std::size_t n = t.size();
  starts->clear();
  starts->reserve(n / 32 + 2);
  starts->push_back(0);
  std::size_t widest = 0, from = 0;
  const char *s = t.data();
  for (std::size_t p = 0; p < n;) {
    const void *hit = std::memchr(s + p, '\r', n - p);
    // The search for LF stops at the CR already found, so an LF found here is the earlier of the
    // two and takes its place.
    const void *lf = std::memchr(s + p, '\n', (hit ? (const char *)hit - s : n) - p);
    if (lf) hit = lf;
    if (!hit) break;
    std::size_t at = (std::size_t)((const char *)hit - s);
    std::size_t next = at + 1;
    if (s[at] == '\r' && next < n && s[next] == '\n') next++;
    widest = std::max(widest, at - from);
    starts->push_back((std::uint32_t)next);
    from = p = next;
  }
  widest = std::max(widest, n - from);
  starts->push_back((std::uint32_t)n + 1);  // one past the last line's end
  *longest = widest;
}

// The closing entry is not a line. Without a table the count is still 1, so callers can clamp a
// line number to 0 .. count - 1.
long view_line_count(const t_script_view *v) {
  return v->line_start.size() < 2 ? 1 : (long)v->line_start.size() - 1;
}

// The text of line k without its end: [*a, *b) of the model.
static void line_span(const t_script_view *v, long k, std::size_t *a, std::size_t *b) {
  if (!v->re || v->line_start.size() < 2) {
    *a = *b = 0;
    return;
  }
  *a = v->line_start[(std::size_t)k];
  const std::string &t = v->re->text;
  std::size_t e = v->line_start[(std::size_t)k + 1];
  if ((std::size_t)k + 2 >= v->line_start.size()) {
    e = t.size();  // the last line has no end
  } else if (e > *a && t[e - 1] == '\n') {
    e--;
    if (e > *a && t[e - 1] == '\r') e--;
  } else if (e > *a && t[e - 1] == '\r') {
    e--;
  }
  *b = e;
}

long view_line_of(const t_script_view *v, std::size_t pos) {
  if (v->line_start.size() < 2) return 0;
  auto it = std::upper_bound(v->line_start.begin(), v->line_start.end() - 1, (std::uint32_t)pos);
  long k = (long)(it - v->line_start.begin()) - 1;
  return std::clamp(k, 0L, view_line_count(v) - 1);
}

// The characters of [a, b) of the model as UTF-16, with the model position
// of each unit and the format there.
typedef struct s_decoded {
  std::wstring text;
  std::vector<std::uint32_t> pos;  // one more than text: the end
  // As long as text: each unit's index into the model's formats.
  std::vector<std::uint8_t> fmt;
} t_decoded;

static void decode(const t_richedit *re, std::size_t a, std::size_t b, t_decoded *d) {
  d->text.clear();
  d->pos.clear();
  d->fmt.clear();
  const unsigned char *s = (const unsigned char *)re->text.data();
  for (std::size_t p = a; p < b;) {
    std::uint32_t cp = s[p];
    std::size_t len = cp < 0x80 ? 1 : read_char(re->charset, s + p, b - p, &cp);
    // A length of 0 would keep the loop at the same byte for good.
    if (len == 0) len = 1;
    std::uint8_t f = p < re->fmt.size() ? re->fmt[p] : 0;
    // Past U+FFFF a character takes two UTF-16 units: U+1F600 less 0x10000 is 0xF600, which gives
    // 0xD83D and 0xDE00. Both units carry the position of the character's first byte, so either
    // one leads back to its start.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      d->text.push_back((wchar_t)(0xD800 + (cp >> 10)));
      d->text.push_back((wchar_t)(0xDC00 + (cp & 0x3FF)));
      d->pos.push_back((std::uint32_t)p);
      d->pos.push_back((std::uint32_t)p);
      d->fmt.push_back(f);
      d->fmt.push_back(f);
    } else {
      d->text.push_back((wchar_t)cp);
      d->pos.push_back((std::uint32_t)p);
      d->fmt.push_back(f);
    }
    p += len;
  }
  // The closing entry lets callers read pos[p + n] for a run that reaches the end, and pos[0] for
  // an empty line.
  d->pos.push_back((std::uint32_t)b);
}

// Gives the whole text in the form find_all and find_next search, with the table that turns their
// results back into model positions. As pos has one more entry than text, the end of a match can
// be looked up like its start.
void view_wide_text(const t_script_view *v, std::wstring *text, std::vector<std::uint32_t> *pos) {
  t_decoded d;
  if (v->re) decode(v->re, 0, v->re->text.size(), &d);
  else d.pos.push_back(0);
  text->swap(d.text);
  pos->swap(d.pos);
}

static t_format default_format(const t_script_view *v) {
  return v->theme ? v->theme->text : t_format{def_color, def_bcolor, 0};
}

COLORREF view_background(const t_script_view *v) { return default_format(v).back; }

// An index outside the model's table falls back to the default format, so callers need not check
// it.
static t_format shown_format(const t_script_view *v, std::uint8_t k) {
  if (!v->re || k >= v->re->formats.size()) return default_format(v);
  const t_format &painted = v->re->formats[k];
  return v->theme ? look_in_theme(*v->theme, painted) : painted;
}

// The fonts belong to the view and are made again on demand by font_for. Call this after any
// change of face, size, zoom or resolution, or the old fonts stay in use.
static void drop_fonts(t_script_view *v) {
  for (HFONT &f : v->fonts) {
    if (f) DeleteObject(f);
    f = nullptr;
  }
}

// The font for effect bits fx: the model's face and size, zoomed.
static HFONT font_for(t_script_view *v, int fx) {
  fx &= 15;
  // Made once for each combination of effects, then reused until drop_fonts.
  if (v->fonts[fx]) return v->fonts[fx];
  LOGFONTW lf;
  std::memset(&lf, 0, sizeof lf);
  // A twip is a twentieth of a point, so half the twips are tenths of a point: the default 160
  // gives 80, or 8 points, and a zoom of 2 makes it 100. The floor of 20 keeps the font at 2
  // points or more.
  int twips = v->re && v->re->height > 0 ? v->re->height : 160;
  int points10 = std::max(20, twips / 2 + v->zoom * 10);  // tenths of a point
  // 720 is 72 points to the inch, in tenths. 80 at 96 dpi gives 11 pixels, and the minus sign asks
  // for that as the character height rather than the cell height.
  lf.lfHeight = -MulDiv(points10, v->dpi, 720);
  // Weight 40 asks for lighter than regular; shown regular, as on Linux.
  lf.lfWeight = (fx & FX_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (fx & FX_ITALIC) != 0;
  lf.lfUnderline = (fx & FX_UNDERLINE) != 0;
  lf.lfStrikeOut = (fx & FX_STRIKEOUT) != 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  std::string face = v->re && !v->re->face.empty() ? v->re->face : "verdana";
  // Stops one short of the array, so the zero left by memset ends the name.
  for (std::size_t k = 0; k < face.size() && k < LF_FACESIZE - 1; k++) lf.lfFaceName[k] = (wchar_t)(unsigned char)face[k];
  v->fonts[fx] = CreateFontIndirectW(&lf);
  return v->fonts[fx];
}

// Takes the sizes from the font without effects, and all lines share that height. The floors
// matter: lines_in_sight, position_at and paint divide by line_height.
static void measure(t_script_view *v) {
  HDC dc = GetDC(v->hwnd);
  HGDIOBJ old = SelectObject(dc, font_for(v, 0));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  v->line_height = tm.tmHeight + tm.tmExternalLeading;
  if (v->line_height < 1) v->line_height = 1;
  v->ave_width = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 7;
  SIZE sz;
  GetTextExtentPoint32W(dc, L"0", 1, &sz);
  v->digit_width = sz.cx > 0 ? sz.cx : 8;
  SelectObject(dc, old);
  ReleaseDC(v->hwnd, dc);
}

static int gutter_width(const t_script_view *v) {
  if (!v->line_numbers) return 0;
  int digits = 1;
  for (long n = view_line_count(v); n >= 10; n /= 10) digits++;
  // Room for at least three digits keeps the text from shifting as a short script grows. With 1234
  // lines and digits 8 pixels wide the gutter is 4 * 8 + 12 = 44.
  return std::max(digits, 3) * v->digit_width + 2 * GUTTER_PAD;
}

// Counts only lines that fit whole, and at least 1, so paging still moves in a very low window.
static int lines_in_sight(const t_script_view *v) {
  RECT rc;
  GetClientRect(v->hwnd, &rc);
  return std::max(1, (int)(rc.bottom / v->line_height));
}

// Also brings top and left back into range, so callers may set them past the end and leave the
// rest to this.
static void update_scrollbars(t_script_view *v) {
  RECT rc;
  GetClientRect(v->hwnd, &rc);
  long lines = view_line_count(v);
  long page = lines_in_sight(v);
  // The last top that still fills the window: 100 lines with 30 in sight give 70.
  long most = std::max(0L, lines - page);
  if (v->top > most) v->top = most;
  if (v->top < 0) v->top = 0;
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  // The range includes its maximum, hence the last line's index rather than the count.
  si.nMax = (int)std::min(lines - 1, 0x7FFFFFFEL);
  si.nPage = (UINT)page;
  si.nPos = (int)v->top;
  SetScrollInfo(v->hwnd, SB_VERT, &si, TRUE);
  // An estimate from the longest line's byte count, which spares measuring each line: 100 bytes at
  // an average width of 6 give 100 * 8 + 6 = 806. The cap is applied before the cast so that the
  // result fits an int.
  int width = (int)std::min<std::size_t>(v->longest * (std::size_t)(v->ave_width + 2) + 2 * TEXT_PAD, 0x3FFFFFFF);
  int seen = std::max(1, (int)rc.right - gutter_width(v));
  if (v->left > std::max(0, width - seen)) v->left = std::max(0, width - seen);
  si.nMax = width;
  si.nPage = (UINT)seen;
  si.nPos = v->left;
  SetScrollInfo(v->hwnd, SB_HORZ, &si, TRUE);
}

// The scrollbars come first because they may change top and left, which painting uses. Nothing is
// erased, since paint covers the whole client area.
static void refresh(t_script_view *v) {
  update_scrollbars(v);
  InvalidateRect(v->hwnd, nullptr, FALSE);
}

void view_set_model(t_script_view *v, const t_richedit *re, std::vector<std::uint32_t> *starts,
                    std::size_t longest, int keep_top) {
  v->re = re;
  // Swapped, not copied: the caller's vector is left holding the previous table.
  v->line_start.swap(*starts);
  v->longest = longest;
  // The caret, anchor and marks are positions in the previous text, so they cannot be kept.
  v->anchor = v->caret = 0;
  v->marks.clear();
  if (!keep_top) v->top = v->left = 0;
  drop_fonts(v);  // the model's face and size
  measure(v);
  refresh(v);
}

// The cached fonts stay valid, as a theme's effects only choose another slot in font_for. A null
// theme shows the model's own formats.
void view_set_theme(t_script_view *v, const struct s_theme *theme) {
  v->theme = theme;
  refresh(v);
}

void view_set_zoom(t_script_view *v, int zoom) {
  v->zoom = zoom;
  drop_fonts(v);
  measure(v);
  refresh(v);
}

void view_set_line_numbers(t_script_view *v, int on) {
  v->line_numbers = on ? 1 : 0;
  refresh(v);
}

void view_set_dpi(t_script_view *v, int dpi) {
  v->dpi = dpi > 0 ? dpi : 96;
  drop_fonts(v);
  measure(v);
  refresh(v);
}

static void scroll_to_line(t_script_view *v, long k) {
  long page = lines_in_sight(v);
  if (k < v->top) v->top = k;
  else if (k >= v->top + page) v->top = k - page + 1;
}

void view_go_to_line(t_script_view *v, long line) {
  long lines = view_line_count(v);
  // Line numbers start at 1 here and at 0 in the table; one out of range goes to the nearest line.
  long k = std::clamp(line, 1L, lines) - 1;
  std::size_t a, b;
  line_span(v, k, &a, &b);
  v->anchor = v->caret = a;
  v->top = k;
  refresh(v);
}

void view_select(t_script_view *v, std::size_t a, std::size_t b) {
  // b becomes the moving end, so it is the one scrolled into sight and the one a later Shift move
  // changes.
  v->anchor = a;
  v->caret = b;
  scroll_to_line(v, view_line_of(v, b));
  refresh(v);
}

void view_select_all(t_script_view *v) {
  v->anchor = 0;
  v->caret = v->re ? v->re->text.size() : 0;
  InvalidateRect(v->hwnd, nullptr, FALSE);
}

// The caret may lie before the anchor after a backward selection, so the two are put in order
// here.
void view_selection(const t_script_view *v, std::size_t *a, std::size_t *b) {
  *a = std::min(v->anchor, v->caret);
  *b = std::max(v->anchor, v->caret);
}

// The width of one piece of a line, tabs as TAB_SPACES spaces.
static int piece_width(HDC dc, const wchar_t *s, int n, int space) {
  // walk_line hands over each tab alone, so a test of one character is enough. The width is the
  // same in any column; there are no tab stops.
  if (n == 1 && s[0] == L'\t') return space * TAB_SPACES;
  SIZE sz;
  GetTextExtentPoint32W(dc, s, n, &sz);
  return sz.cx;
}

// Walks the runs of line k: calls each(run start in d, length, format,
// x) in order and returns the line's width. d is filled with the line.
template <class Each>
static int walk_line(t_script_view *v, HDC dc, long k, t_decoded *d, Each each) {
  std::size_t a, b;
  line_span(v, k, &a, &b);
  decode(v->re, a, b, d);
  // The space is measured without effects, so tabs are equally wide in bold and regular runs.
  SelectObject(dc, font_for(v, 0));
  SIZE sp;
  GetTextExtentPoint32W(dc, L" ", 1, &sp);
  int x = 0;
  std::size_t n = d->text.size();
  for (std::size_t p = 0; p < n;) {
    // A run is the longest stretch of one format with no tab in it, and a tab is a run by itself:
    // "a\tbc" in one format gives runs of 1, 1 and 2.
    std::size_t q = p + 1;
    if (d->text[p] != L'\t')
      while (q < n && d->fmt[q] == d->fmt[p] && d->text[q] != L'\t') q++;
    t_format f = shown_format(v, d->fmt[p]);
    // The run's font is selected before each is called, so callbacks can measure or draw with dc
    // at once.
    SelectObject(dc, font_for(v, f.effects));
    int w = piece_width(dc, d->text.data() + p, (int)(q - p), sp.cx);
    each(p, q - p, f, x, w);
    x += w;
    p = q;
  }
  return x;
}

// The model position at client point (x, y).
static std::size_t position_at(t_script_view *v, int x, int y) {
  if (!v->re) return 0;
  // A point above the window counts as the line before top, which lets a drag upwards reach it;
  // the clamp keeps points beyond either end on a real line.
  long k = v->top + (y < 0 ? -1 : y / v->line_height);
  k = std::clamp(k, 0L, view_line_count(v) - 1);
  // Takes off what paint adds to a line's left edge, so tx is measured in the same units as
  // walk_line's x.
  int tx = x - gutter_width(v) - TEXT_PAD + v->left;
  HDC dc = GetDC(v->hwnd);
  t_decoded d;
  std::size_t hit = (std::size_t)-1;
  walk_line(v, dc, k, &d, [&](std::size_t p, std::size_t n, const t_format &, int at, int w) {
    // The first run whose right edge lies past tx decides. Where none does, hit keeps its marker
    // and the line's end is taken below.
    if (hit != (std::size_t)-1 || tx >= at + w) return;
    if (n == 1 || d.text[p] == L'\t') {
      // The nearer side wins: in a cell 10 wide at 0, a tx of 4 falls before it and 5 after it.
      hit = tx < at + w / 2 ? p : p + 1;
      return;
    }
    int fit = 0;
    // Receives the width from the run's start up to the end of each unit; the huge limit in the
    // call makes all of them fit.
    std::vector<int> ends(n);
    SIZE sz;
    GetTextExtentExPointW(dc, d.text.data() + p, (int)n, 1 << 30, &fit, ends.data(), &sz);
    // Counts the units whose middle is at or left of tx. With ends 8 and 14 the middles are 4 and
    // 11, so a tx of 9 falls between the two.
    std::size_t c = 0;
    while (c < n && at + ends[c] - ((ends[c] - (c ? ends[c - 1] : 0)) / 2) <= tx) c++;
    hit = p + c;
  });
  ReleaseDC(v->hwnd, dc);
  if (hit == (std::size_t)-1 || hit > d.text.size()) hit = d.text.size();
  if (hit > 0 && hit < d.text.size() && (d.text[hit] & 0xFC00) == 0xDC00) hit--;  // not inside a pair
  return d.pos[hit];
}

static void paint(t_script_view *v) {
  PAINTSTRUCT ps;
  HDC wdc = BeginPaint(v->hwnd, &ps);
  RECT rc;
  GetClientRect(v->hwnd, &rc);
  // Drawn off screen, then copied: no flicker.
  HDC dc = CreateCompatibleDC(wdc);
  HBITMAP bm = CreateCompatibleBitmap(wdc, std::max(1L, rc.right), std::max(1L, rc.bottom));
  HGDIOBJ old_bm = SelectObject(dc, bm);
  HGDIOBJ old_font = SelectObject(dc, font_for(v, 0));
  const t_format page = default_format(v);
  HBRUSH back = CreateSolidBrush(page.back);
  FillRect(dc, &rc, back);
  DeleteObject(back);
  SetBkMode(dc, OPAQUE);

  const int gutter = gutter_width(v);
  const COLORREF sel_back = GetSysColor(COLOR_HIGHLIGHT), sel_text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  std::size_t sa, sb;
  view_selection(v, &sa, &sb);
  const long lines = view_line_count(v);
  // One more than the whole lines, for the line cut off at the bottom: a height of 310 with lines
  // of 20 gives 16.
  const long last = std::min(lines, v->top + rc.bottom / v->line_height + 1);
  // Keeps text scrolled to the left from running over the gutter.
  HRGN text_clip = CreateRectRgn(gutter, 0, rc.right, rc.bottom);
  t_decoded d;
  for (long k = v->top; v->re && k < last; k++) {
    const int y = (int)(k - v->top) * v->line_height;
    SelectClipRgn(dc, text_clip);
    const int x0 = gutter + TEXT_PAD - v->left;
    walk_line(v, dc, k, &d, [&](std::size_t p, std::size_t n, const t_format &f, int at, int w) {
      if (x0 + at > rc.right || x0 + at + w < gutter) return;
      std::size_t ma = d.pos[p], mb = d.pos[p + n];
      // Marks of find under the text, the selection over it.
      COLORREF bg = f.back;
      for (const auto &m : v->marks)
        if (m.first < mb && m.first + m.second > ma) bg = mark_colour;
      bool selected = sa < sb && ma >= sa && mb <= sb;
      SetTextColor(dc, selected ? sel_text : f.text);
      SetBkColor(dc, selected ? sel_back : bg);
      RECT cell = {x0 + at, y, x0 + at + w, y + v->line_height};
      if (d.text[p] == L'\t')
        ExtTextOutW(dc, cell.left, y, ETO_OPAQUE, &cell, L"", 0, nullptr);
      else
        ExtTextOutW(dc, cell.left, y, ETO_OPAQUE, &cell, d.text.data() + p, (UINT)n, nullptr);
    });
    // A selection that runs on past the line's end shows its line end.
    std::size_t a, b;
    line_span(v, k, &a, &b);
    if (sa < sb && sa <= b && sb > b) {
      SIZE sp;
      GetTextExtentPoint32W(dc, L" ", 1, &sp);
      int end_x = x0;
      SelectObject(dc, font_for(v, 0));
      // The line's width: the runs' widths once more, cheaply from the end.
      int width = 0;
      walk_line(v, dc, k, &d, [&](std::size_t, std::size_t, const t_format &, int at, int w) { width = at + w; });
      end_x += width;
      RECT cell = {end_x, y, end_x + sp.cx, y + v->line_height};
      HBRUSH sb_brush = CreateSolidBrush(sel_back);
      FillRect(dc, &cell, sb_brush);
      DeleteObject(sb_brush);
    }
    // The caret.
    if (GetFocus() == v->hwnd && v->caret >= a && v->caret <= b) {
      int cx = x0;
      // Runs wholly before the caret push cx to their right edge; the run that holds it is
      // measured up to the caret, and later runs change nothing.
      walk_line(v, dc, k, &d, [&](std::size_t p, std::size_t n, const t_format &, int at, int w) {
        if (d.pos[p] >= v->caret) return;
        if (d.pos[p + n] <= v->caret) {
          cx = x0 + at + w;
          return;
        }
        std::size_t c = 0;
        while (c < n && d.pos[p + c] < v->caret) c++;
        SIZE sz;
        GetTextExtentPoint32W(dc, d.text.data() + p, (int)c, &sz);
        cx = x0 + at + sz.cx;
      });
      RECT caret = {cx, y, cx + 1, y + v->line_height};
      HBRUSH cb = CreateSolidBrush(shown_format(v, 0).text ^ 0);
      FillRect(dc, &caret, cb);
      DeleteObject(cb);
    }
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(text_clip);
  if (gutter > 0) {
    RECT g = {0, 0, gutter, rc.bottom};
    // Halves each part of the page colour and adds 30: 40 becomes 50 and 255 becomes 157, so the
    // gutter stands apart from both dark and light pages.
    COLORREF gb = v->theme ? RGB(GetRValue(page.back) / 2 + 30, GetGValue(page.back) / 2 + 30, GetBValue(page.back) / 2 + 30)
                           : RGB(236, 236, 236);
    HBRUSH gbrush = CreateSolidBrush(gb);
    FillRect(dc, &g, gbrush);
    DeleteObject(gbrush);
    SelectObject(dc, font_for(v, 0));
    SetTextColor(dc, v->theme ? RGB(160, 160, 160) : RGB(110, 110, 110));
    SetBkColor(dc, gb);
    // With right alignment the x given below is the number's right edge, so the digits line up
    // whatever their count.
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    for (long k = v->top; k < last; k++) {
      wchar_t num[24];
      int len = wsprintfW(num, L"%ld", k + 1);
      ExtTextOutW(dc, gutter - GUTTER_PAD, (int)(k - v->top) * v->line_height, 0, nullptr, num, (UINT)len,
                  nullptr);
    }
    SetTextAlign(dc, TA_LEFT | TA_TOP);
  }
  BitBlt(wdc, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
  // The bitmap must be out of the context before it can be deleted. The font is only put back, as
  // it stays in the view's cache.
  SelectObject(dc, old_font);
  SelectObject(dc, old_bm);
  DeleteObject(bm);
  DeleteDC(dc);
  EndPaint(v->hwnd, &ps);
}

// The model position one character before or after pos, within its line
// or across the line end.
static std::size_t step_char(t_script_view *v, std::size_t pos, int forward) {
  long k = view_line_of(v, pos);
  std::size_t a, b;
  line_span(v, k, &a, &b);
  if (forward) {
    if (pos >= b) return k + 1 < view_line_count(v) ? v->line_start[(std::size_t)k + 1] : b;
    t_decoded d;
    decode(v->re, pos, b, &d);
    return d.pos.size() > 1 ? d.pos[1] : b;
  }
  // Steps over a line end as a whole: in "ab\r\nc", going back from 4 gives 2, the end of the line
  // before.
  if (pos <= a) {
    if (k == 0) return 0;
    std::size_t pa, pb;
    line_span(v, k - 1, &pa, &pb);
    return pb;
  }
  // Characters may take several bytes and are read forwards, so the line is decoded from its start
  // up to pos to find where the last one begins.
  t_decoded d;
  decode(v->re, a, pos, &d);
  return d.pos.size() >= 2 ? d.pos[d.pos.size() - 2] : a;
}

static int caret_x(t_script_view *v, std::size_t pos) {
  long k = view_line_of(v, pos);
  HDC dc = GetDC(v->hwnd);
  t_decoded d;
  int x = 0;
  walk_line(v, dc, k, &d, [&](std::size_t p, std::size_t n, const t_format &, int at, int w) {
    if (d.pos[p] < pos) x = d.pos[p + n] <= pos ? at + w : at;
  });
  ReleaseDC(v->hwnd, dc);
  return x;
}

// Without extend the anchor follows and the selection becomes empty; with it the anchor stays, and
// the selection grows or shrinks from there.
static void move_caret(t_script_view *v, std::size_t to, bool extend) {
  v->caret = to;
  if (!extend) v->anchor = to;
  scroll_to_line(v, view_line_of(v, to));
  refresh(v);
}

static void key_down(t_script_view *v, WPARAM key) {
  if (!v->re) return;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const long page = lines_in_sight(v);
  long k = view_line_of(v, v->caret);
  std::size_t a, b;
  switch (key) {
    case VK_LEFT: move_caret(v, step_char(v, v->caret, 0), shift); break;
    case VK_RIGHT: move_caret(v, step_char(v, v->caret, 1), shift); break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      long to = k + (key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page);
      to = std::clamp(to, 0L, view_line_count(v) - 1);
      int x = caret_x(v, v->caret);
      if (key == VK_PRIOR || key == VK_NEXT) v->top = std::max(0L, v->top + (to - k));
      int y = (int)(to - v->top) * v->line_height;
      // The gutter, pad and scroll offset are put in because position_at takes them out again.
      move_caret(v, position_at(v, x + gutter_width(v) + TEXT_PAD - v->left, y), shift);
      break;
    }
    case VK_HOME:
      if (ctrl) { move_caret(v, 0, shift); break; }
      line_span(v, k, &a, &b);
      move_caret(v, a, shift);
      break;
    case VK_END:
      if (ctrl) { move_caret(v, v->re->text.size(), shift); break; }
      line_span(v, k, &a, &b);
      move_caret(v, b, shift);
      break;
  }
}

static void scroll(t_script_view *v, int bar, int code) {
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  // The thumb's position is read from the scrollbar, since the message itself carries only 16 bits
  // of it.
  si.fMask = SIF_ALL;
  GetScrollInfo(v->hwnd, bar, &si);
  long pos = bar == SB_VERT ? v->top : v->left;
  long line = bar == SB_VERT ? 1 : v->ave_width * 4;
  // The horizontal codes have the same values as the vertical ones, so one switch serves both
  // bars.
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= (long)si.nPage; break;
    case SB_PAGEDOWN: pos += (long)si.nPage; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = si.nMax; break;
  }
  // Only the lower bound is kept here; refresh applies the upper one.
  if (bar == SB_VERT) v->top = std::max(0L, pos);
  else v->left = (int)std::max(0L, pos);
  refresh(v);
}

static LRESULT CALLBACK view_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  t_script_view *v = (t_script_view *)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
  // create_script_view passes the view as the creation parameter. It is tied to the window here,
  // and hwnd is set, before WM_CREATE calls measure, which needs both.
  if (msg == WM_NCCREATE) {
    v = (t_script_view *)((CREATESTRUCTW *)lp)->lpCreateParams;
    v->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)v);
  }
  if (!v) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_CREATE: measure(v); return 0;
    case WM_DESTROY: drop_fonts(v); return 0;
    case WM_PAINT: paint(v); return 0;
    // Says the background is done: paint fills it off screen, and erasing here would bring
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: update_scrollbars(v); InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_VSCROLL: scroll(v, SB_VERT, LOWORD(wp)); return 0;
    case WM_HSCROLL: scroll(v, SB_HORZ, LOWORD(wp)); return 0;
    case WM_MOUSEWHEEL: {
      int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      if (GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) {
        // The parent is told only the direction, 1 for larger and 0 for smaller.
        if (notches) SendMessageW(GetParent(hwnd), VIEW_NOTIFY_ZOOM, notches > 0, 0);
        return 0;
      }
      v->top = std::max(0L, v->top - notches * 3);
      refresh(v);
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // With the mouse captured, moves and the release still arrive when a drag leaves the window.
      SetCapture(hwnd);
      v->dragging = 1;
      move_caret(v, position_at(v, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)), (wp & MK_SHIFT) != 0);
      return 0;
    case WM_MOUSEMOVE:
      if (v->dragging) {
        v->caret = position_at(v, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        // Each move above or below the window also scrolls one line, so a selection can go past
        // what is in sight.
        if (GET_Y_LPARAM(lp) < 0 && v->top > 0) v->top--;
        RECT rc;
        GetClientRect(hwnd, &rc);
        if (GET_Y_LPARAM(lp) > rc.bottom) v->top++;
        refresh(v);
      }
      return 0;
    case WM_LBUTTONUP:
      v->dragging = 0;
      ReleaseCapture();
      return 0;
    case WM_LBUTTONDBLCLK: {
      // A double click selects the word under it.
      std::size_t at = position_at(v, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      long k = view_line_of(v, at);
      std::size_t a, b;
      line_span(v, k, &a, &b);
      t_decoded d;
      decode(v->re, a, b, &d);
      std::size_t c = 0;
      while (c < d.text.size() && d.pos[c] < at) c++;
      std::size_t s = c, e = c;
      // '$' and '%' count here, unlike in word_char, so a double click on the x of "%x" selects
      // the sign as well.
      auto word = [](wchar_t ch) { return word_char(ch) || ch == L'$' || ch == L'%' || ch >= 0x80; };
      while (s > 0 && word(d.text[s - 1])) s--;
      while (e < d.text.size() && word(d.text[e])) e++;
      v->anchor = d.pos[s];
      v->caret = d.pos[e];
      refresh(v);
      return 0;
    }
    case WM_RBUTTONUP: {
      // The menu's place is sent in screen coordinates. Returning 0 keeps DefWindowProcW from
      // turning this message into a WM_CONTEXTMENU as well.
      POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ClientToScreen(hwnd, &pt);
      SendMessageW(GetParent(hwnd), VIEW_NOTIFY_MENU, 0, MAKELPARAM(pt.x, pt.y));
      return 0;
    }
    case WM_CONTEXTMENU:
      if (lp == -1) {  // the menu key
        RECT rc;
        GetWindowRect(hwnd, &rc);
        SendMessageW(GetParent(hwnd), VIEW_NOTIFY_MENU, 0, MAKELPARAM(rc.left + 20, rc.top + 20));
      }
      return 0;
    case WM_KEYDOWN: key_down(v, wp); return 0;
    // Asks a dialog-style message loop to leave arrows and characters to the view instead of using
    // them to move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    // The caret is drawn only with the focus, so gaining or losing it needs a repaint.
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, FALSE); return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Must run before create_script_view, which names this class. Without CS_DBLCLKS the window would
// get no WM_LBUTTONDBLCLK, and selecting a word would not work.
void register_script_view(HINSTANCE inst) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = view_proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_IBEAM);
  wc.lpszClassName = view_class;
  RegisterClassExW(&wc);
}

// The window keeps the pointer v for as long as it exists, so v must outlive it and must not move.
HWND create_script_view(HWND parent, t_script_view *v) {
  return CreateWindowExW(WS_EX_CLIENTEDGE, view_class, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                         0, 0, 10, 10, parent, nullptr, (HINSTANCE)GetWindowLongPtrW(parent, GWLP_HINSTANCE), v);
}

}  // namespace kelvara
