/*
 * Runs the viewer's main window: it opens scripts, lays out and paints what surrounds the script
 * view, and turns keys, menus and messages into commands. An open goes to a worker thread. Its end
 * comes back as a posted message, and show_ended then moves the result into the viewer and hands
 * it to the view, so the old script stays in sight until the new one is ready. Three timers drive
 * the progress title, the watch for changes on disk and the delayed screenshot. The t_viewer is
 * shared by these paths through a pointer kept in the window, so it must outlive the window.
 */
#include "viewer_win32/window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kelvara/load.h"
#include "platform/paths.h"
#include "platform/windows/wide.h"
#include "viewer_core/commands.h"
#include "viewer_core/copy_export.h"
#include "viewer_core/find_text.h"
#include "viewer_core/open_rules.h"
#include "writers/theme.h"

namespace kelvara {

static const wchar_t window_class[] = L"KelvaraWindow";
// Colours of the label texts.
static const COLORREF label_colour = RGB(222, 0, 0);
static const COLORREF path_colour = RGB(62, 25, 156);
static const COLORREF notice_colour = RGB(160, 80, 0);

// Command ids: the open button, the menus' commands and the keys'.
enum {
  // The ranges are kept apart because command() tests the themes' range first and then switches on
  // the rest. A new command must stay out of ID_THEME and the VIEW_THEMES numbers that follow it.
  ID_OPEN = 30,
  ID_COPY = 100, ID_SELECT_ALL, ID_FIND, ID_GO_TO_LINE, ID_LINE_NUMBERS, ID_EXPORT, ID_RELOAD,
  ID_FIND_NEXT, ID_FIND_PREVIOUS, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_RESET,
  ID_THEME = 200,  // + the theme's number
  ID_FIND_EDIT = 300, ID_FIND_CASE, ID_FIND_WORD,
};
enum { TIMER_PROGRESS = 1, TIMER_WATCH = 2, TIMER_SHOT = 3 };


// Goes through c_str(), so the text ends at the first NUL even when the string is longer.
static std::wstring wide(const std::string &s) { return wide_of_utf8(s.c_str()); }

// Sizes in this window are written for 96 dpi and pass through here: 24 becomes 36 at 144 dpi.
static int scaled(const t_viewer *w, int px) { return MulDiv(px, w->dpi, 96); }

static int window_dpi(HWND hwnd) {
  typedef UINT(WINAPI * t_get_dpi)(HWND);
  // Looked up at run time, once, because older Windows lacks this function and a direct import
  // would keep the program from starting there. The fallback below reads the screen's dpi instead
  // of the window's.
  static t_get_dpi get = (t_get_dpi)(void *)GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  if (get) return (int)get(hwnd);
  HDC dc = GetDC(hwnd);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(hwnd, dc);
  return dpi;
}

// Whether the desktop is dark: the apps' theme setting of Windows 10 on.
static bool desktop_is_dark() {
  // AppsUseLightTheme is 0 for dark. When the value is missing or is not a DWORD the desktop
  // counts as light.
  DWORD light = 1, size = sizeof light;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
    return false;
  return light == 0;
}

// A missing file, or a directory, leaves the stamp at its initial values. Callers test exists
// before they trust a difference.
static t_file_stamp stamp_of(const std::string &path) {
  t_file_stamp s;
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &a) &&
      !(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    s.exists = 1;
    s.written = a.ftLastWriteTime;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    s.size = ((ULONGLONG)a.nFileSizeHigh << 32) | a.nFileSizeLow;
  }
  return s;
}

// The size is compared as well as the time, so a rewrite that keeps the old time is still noticed
// when the length differs.
static bool same_stamp(const t_file_stamp &a, const t_file_stamp &b) {
  return a.exists == b.exists && a.size == b.size && CompareFileTime(&a.written, &b.written) == 0;
}

// Takes a null viewer too: the box then has no owner window.
static void tell(t_viewer *w, const std::string &text, UINT icon = MB_ICONWARNING) {
  MessageBoxW(w ? w->hwnd : nullptr, wide(text).c_str(), L"Kelvara", MB_OK | icon);
}

static void set_title(t_viewer *w, const std::string &title) { SetWindowTextW(w->hwnd, wide(title).c_str()); }

// Places the children from the client size, the dpi, find_open and the notice. Whatever changes
// one of these must lead here again.
static void layout(t_viewer *w) {
  RECT rc;
  GetClientRect(w->hwnd, &rc);
  const int W = rc.right, H = rc.bottom;
  // The strip under the view grows by one text line when there is a notice. At 96 dpi and a client
  // height of 400 the view is 360 high without a notice and 342 with one.
  const int strip = scaled(w, 40) + (w->notice.empty() ? 0 : scaled(w, 18));
  // The lower bound of 1 keeps the sizes positive when the window is dragged smaller than its
  // margins.
  MoveWindow(w->view.hwnd, scaled(w, 3), scaled(w, 3), std::max(1, W - scaled(w, 6)), std::max(1, H - strip), TRUE);
  MoveWindow(w->button, scaled(w, 3), H - scaled(w, 30), scaled(w, 60), scaled(w, 22), TRUE);
  // The find controls are placed just while the box is open, so find_show sets find_open before it
  // calls this.
  if (w->find_open) {
    const int y = scaled(w, 6), h = scaled(w, 22);
    // At the view's top right, as small as it can be; the notice under the
    // word, shown only while it says something.
    int x = W - scaled(w, 24) - scaled(w, 232);
    // In a narrow window the box stays at the left margin and runs off to the right. With a width
    // of 400 at 96 dpi, x is 400 - 24 - 232 = 144 and the last control ends at 376.
    if (x < scaled(w, 6)) x = scaled(w, 6);
    MoveWindow(w->find_edit, x, y, scaled(w, 140), h, TRUE);
    MoveWindow(w->find_case, x + scaled(w, 144), y, scaled(w, 40), h, TRUE);
    MoveWindow(w->find_word, x + scaled(w, 186), y, scaled(w, 46), h, TRUE);
    MoveWindow(w->find_notice, x, y + h + scaled(w, 2), scaled(w, 232), h - scaled(w, 4), TRUE);
  }
  // The labels hang from the bottom edge, so after a resize their old places must be erased along
  // with the new ones drawn.
  InvalidateRect(w->hwnd, nullptr, TRUE);
}

// Draws the texts of the bottom strip straight on the window. Their rectangles repeat the measures
// of layout(), so the two must change together.
static void paint_labels(t_viewer *w) {
  PAINTSTRUCT ps;
  // BeginPaint also validates the dirty region. Without it Windows would go on sending WM_PAINT.
  HDC dc = BeginPaint(w->hwnd, &ps);
  RECT rc;
  GetClientRect(w->hwnd, &rc);
  const int W = rc.right, H = rc.bottom;
  HGDIOBJ old = SelectObject(dc, w->ui_font);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(dc, label_colour);
  RECT label = {scaled(w, 70), H - scaled(w, 27), scaled(w, 130), H - scaled(w, 10)};
  DrawTextW(dc, L"Fichier:", -1, &label, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  if (!w->file_name.empty()) {
    SetTextColor(dc, path_colour);
    RECT path = {scaled(w, 140), H - scaled(w, 27), W, H - scaled(w, 10)};
    // DT_NOPREFIX shows an & in a path as it is, and DT_PATH_ELLIPSIS shortens a long path in its
    // middle so that the file's name stays readable.
    DrawTextW(dc, wide(w->file_name).c_str(), -1, &path, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
  }
  if (!w->notice.empty()) {
    SetTextColor(dc, notice_colour);
    // Lies in the extra room layout() makes for a notice: with a height of 400 at 96 dpi it runs
    // from 345, where the view ends, to 362, above the button at 370.
    RECT note = {scaled(w, 6), H - scaled(w, 55), W - scaled(w, 6), H - scaled(w, 38)};
    DrawTextW(dc, wide(w->notice).c_str(), -1, &note, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // The font belongs to the viewer and outlives this context, so the context gets its former font
  // back before it is released.
  SelectObject(dc, old);
  EndPaint(w->hwnd, &ps);
}

// What the view shows of a job's model: its line starts, made on the worker.
typedef struct s_lines_job {
  // viewer_open fills job.view with the address of the whole struct, which is how make_lines and
  // show_ended get from the job back to the lines.
  t_colour_job job;
  std::vector<std::uint32_t> starts;
  std::size_t longest = 0;
} t_lines_job;

// The job's done hook. It splits the text into lines before the result reaches the window, which
// then has no pass over a large text to make.
static void make_lines(t_colour_job *job) {
  t_lines_job *j = (t_lines_job *)job->view;
  view_lines(&job->re, &j->starts, &j->longest);
}

// What can be told of a file without reading it: 1 when it may open (a
// regular file, not empty, not too large, readable); the read itself, on
// the worker, may still refuse it, and the window then keeps its script.
static int may_open(const std::string &path) {
  // An empty path also ends here, which is how a failed viewer_full_name turns into a refused
  // open.
  if (path.empty() || path.size() > OPEN_PATH_MAX) return 0;
  const t_path_look look = look_at_path(path.c_str());
  return look.kind == t_path_kind::file && look.size > 0 && look.size <= LOAD_MAX && may_read(path.c_str());
}

// Starts a run and returns 1, or returns 0 with nothing changed. The 1 means that reading began,
// not that the script is shown: show_ended decides that later.
int viewer_open(t_viewer *w, const std::string &path, int keep_top) {
  // The stamp before the read: a change made while the script is read or
  // coloured is seen afterwards, and reloaded.
  const t_file_stamp before = stamp_of(path);
  // Tested before the worker is touched, so a bad path does not stop a run that is already going.
  if (!may_open(path)) return 0;
  // Kept apart from w->stamp, which goes on describing the script in sight until the new one
  // replaces it.
  w->read_stamp = before;
  std::shared_ptr<t_colour_job> stopped = worker_cancel(&w->worker);
  // A run stopped by a newer open is counted here. One that show_ended finds cancelled is counted
  // there.
  if (stopped && stopped->cancelled && !stopped->refused) w->runs_cancelled++;
  std::shared_ptr<t_lines_job> both = std::make_shared<t_lines_job>();
  // A plain pointer from the job to the struct that holds it. A shared_ptr here would make a cycle
  // and nothing would be freed.
  both->job.view = both.get();
  both->job.hooks.done = make_lines;
  // This pointer shares ownership with both but points at its job member, so the worker sees a
  // plain t_colour_job while the line starts live as long as the job does.
  std::shared_ptr<t_colour_job> job(both, &both->job);
  colour_job_init_path(job.get(), path, &w->control, log_target_for(w->log_name, path.c_str()), w->encoding);
  w->keep_top = keep_top;
  w->run_started = GetTickCount();
  SetTimer(w->hwnd, TIMER_PROGRESS, 100, nullptr);
  // The callback captures the window handle alone. It posts and does not send, so it returns at
  // once and show_ended runs later from the window's message loop.
  HWND hwnd = w->hwnd;
  worker_start(&w->worker, job, [hwnd](const std::shared_ptr<t_colour_job> &) {
    PostMessageW(hwnd, WM_JOB_ENDED, 0, 0);
  });
  return 1;
}

static void find_refresh(t_viewer *w);

// Takes the finished run and either drops it or makes it the shown script. The return paths before
// the move leave the control, the view and the file name as they were.
static void show_ended(t_viewer *w) {
  // The message of a run that a newer open replaced: the newer one goes on.
  const t_colour_job *running = w->worker.job.get();
  if (!running || !running->ended.load()) return;
  std::shared_ptr<t_colour_job> done = worker_take(&w->worker);
  KillTimer(w->hwnd, TIMER_PROGRESS);
  set_title(w, szAppName);
  if (!done) return;
  if (done->refused) {
    // Refused once read: the window keeps its script. Unless the file
    // changed while it was read (a short read): then it is read again.
    const t_file_stamp now = stamp_of(done->path);
    // Each retry takes a fresh stamp before it reads, so the retries end once the file stops
    // changing. A file refused with an unchanged stamp is not read again.
    if (now.exists && !same_stamp(now, w->read_stamp)) viewer_open(w, done->path, w->keep_top);
    return;
  }
  if (done->cancelled) {
    w->runs_cancelled++;
    return;
  }
  if (done->log_failed && w->notice.empty()) {
    // Put up just when no other notice stands. The layout must follow, since the notice takes room
    // from the view.
    w->notice = std::string("Le journal ") + done->log_target + " n'a pas pu être écrit (dossier en lecture seule ?)";
    layout(w);
  }
  t_lines_job *lines = (t_lines_job *)done->view;
  // The model takes the run's control.
  w->control = std::move(done->re);
  w->charset = std::move(done->charset);  // control.charset points to it
  view_set_model(&w->view, &w->control, &lines->starts, lines->longest, w->keep_top);
  // The search text was made from the former model. Clearing the flag makes the next search build
  // it again, which find_refresh below does at once when the box is open.
  w->find_text_ready = 0;
  w->file_name = done->path;
  // This is the stamp from before the read. If the file changed during the run, the next watch
  // tick sees a difference and starts a reload.
  w->stamp = w->read_stamp;
  w->change_seen = 0;
  if (w->find_open) find_refresh(w);
  RECT rc;
  GetClientRect(w->hwnd, &rc);
  InvalidateRect(w->hwnd, nullptr, TRUE);
  // The delay lets the window paint before the picture is read from the screen.
  if (!w->screenshot.empty()) SetTimer(w->hwnd, TIMER_SHOT, 300, nullptr);
}

static void show_progress(t_viewer *w) {
  const t_colour_job *job = w->worker.job.get();
  // Short runs never show a percentage. The unsigned subtraction stays right when the tick count
  // wraps round to 0.
  if (!job || GetTickCount() - w->run_started < (DWORD)PROGRESS_AFTER_MS) return;
  // A size of 0 counts as 1, so that the division below is defined.
  long size = job->size > 0 ? job->size : 1;
  // With 500 of 2000 coloured this gives 25. It stops at 99, because the run is over just when
  // show_ended puts the plain title back.
  long pct = std::min(job->coloured.load(std::memory_order_relaxed) * 100 / size, 99L);
  char title[64];
  std::snprintf(title, sizeof title, "%s %ld %%", szAppName, pct);
  set_title(w, title);
}

static void reload(t_viewer *w) {
  if (w->file_name.empty()) return;
  // Goes through the same path as an open, so the script in sight stays until the new run ends.
  // The 1 keeps the first line in sight.
  viewer_open(w, w->file_name, 1);
}

// Every 500 ms: a change on disk (written in place, or replaced by a
// rename) is reloaded once it has settled: the same new stamp twice.
static void watch_tick(t_viewer *w) {
  // While a run is held by the worker its own stamp covers the file, and a second reload would
  // cancel it.
  if (w->file_name.empty() || w->worker.job) return;
  t_file_stamp now = stamp_of(w->file_name);
  // A file that is gone for a moment, as during a replacement, resets the watch and leaves the
  // script in sight.
  if (!now.exists || same_stamp(now, w->stamp)) {
    w->change_seen = 0;
    return;
  }
  // Say the shown stamp is A and the ticks see B, C, C: B and then C are noted, and the third tick
  // reloads.
  if (w->change_seen && same_stamp(now, w->changed)) {
    w->change_seen = 0;
    // Set before the reload, so that a new version that cannot be opened is tried once and not at
    // each following pair of ticks.
    w->stamp = now;
    reload(w);
    return;
  }
  w->changed = now;
  w->change_seen = 1;
}

// Filters "Label (*.a *.b)\0*.a;*.b\0", and the whole list's end.
static std::wstring filter_list(const char *const *labels, const char *const *patterns, int n) {
  std::wstring out;
  for (int k = 0; k < n; k++) {
    out += wide(labels[k]) + L" (" + wide(patterns[k]) + L")";
    // Pushed as a character, because appending the literal L"\0" would add nothing: it reads as an
    // empty string.
    out.push_back(L'\0');
    std::wstring p = wide(patterns[k]);
    // The dialog wants the patterns of one filter parted by semicolons, while the label shows them
    // with spaces.
    std::replace(p.begin(), p.end(), L' ', L';');
    out += p;
    out.push_back(L'\0');
  }
  // The second NUL in a row ends the whole list. Without it the dialog would read on past the
  // string.
  out.push_back(L'\0');
  return out;
}

static void ouvrir(t_viewer *w) {
  std::wstring filters = filter_list(open_labels, open_patterns, OPEN_FILTERS);
  // Zero-filled, so the dialog starts with an empty name. The size leaves room for long paths.
  std::vector<wchar_t> name(32768, L'\0');
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = w->hwnd;
  ofn.lpstrFilter = filters.c_str();
  // The dialog counts filters from 1, the tables from 0.
  ofn.nFilterIndex = OPEN_FILTER_SELECTED + 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = (DWORD)name.size();
  ofn.lpstrInitialDir = L"..\\";
  ofn.lpstrDefExt = L"mrc";
  // OFN_NOCHANGEDIR keeps the working directory, on which relative names given to viewer_full_name
  // depend.
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&ofn)) return;
  viewer_open(w, utf8_of_wide(name.data()));  // refused silently, as on Linux
}

// Makes a name absolute against the working directory. It returns an empty string for a null or
// empty name and when Windows refuses it.
std::string viewer_full_name(const char *name) {
  if (!name || !*name) return std::string();
  std::wstring n = wide_of_utf8(name);
  // Called with no buffer, it returns the length needed, and the second call then fills a buffer
  // of that size.
  DWORD need = GetFullPathNameW(n.c_str(), 0, nullptr, nullptr);
  if (!need) return std::string();
  std::vector<wchar_t> full(need + 1);
  if (!GetFullPathNameW(n.c_str(), (DWORD)full.size(), full.data(), nullptr)) return std::string();
  return utf8_of_wide(full.data());
}

static void copy_selection(t_viewer *w) {
  std::size_t a, b;
  view_selection(&w->view, &a, &b);
  // With nothing selected the clipboard keeps what it had.
  if (b <= a || !w->view.re) return;
  t_selection_formats f;
  selection_formats(&w->control, a, b, "\r\n", &f);
  // "HTML Format": a header of offsets, then a page around the fragment.
  const char head[] = "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
  const std::string before = "<html><body>\r\n<!--StartFragment-->", after = "<!--EndFragment-->\r\n</body></html>";
  char probe[160];
  // Each offset is printed with ten digits, so a header of zeros is as long as the real one. That
  // breaks the circle of a header that must state its own length.
  const std::size_t head_len = (std::size_t)std::snprintf(probe, sizeof probe, head, (std::size_t)0, (std::size_t)0, (std::size_t)0, (std::size_t)0);
  // The header is 105 bytes and the opening part 34, so the fragment starts at 139. With 100 bytes
  // of HTML it ends at 239, and the page, with its closing 34 bytes, at 273.
  const std::size_t start_frag = head_len + before.size(), end_frag = start_frag + f.html.size();
  std::snprintf(probe, sizeof probe, head, head_len, end_frag + after.size(), start_frag, end_frag);
  const std::string html = std::string(probe) + before + f.html + after;
  const std::wstring text = wide(f.text);
  // The formats are built before this, so the clipboard is held open for the copying alone.
  if (!OpenClipboard(w->hwnd)) return;
  EmptyClipboard();
  auto put = [](UINT format, const void *data, std::size_t size) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!g) return;
    std::memcpy(GlobalLock(g), data, size);
    GlobalUnlock(g);
    // Once SetClipboardData succeeds the system owns the memory and it must not be freed here. On
    // failure it is still ours.
    if (!SetClipboardData(format, g)) GlobalFree(g);
  };
  // The sizes count the closing NUL in the three formats, and the first is in bytes, not
  // characters.
  put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  put(RegisterClipboardFormatW(L"Rich Text Format"), f.rtf.c_str(), f.rtf.size() + 1);
  put(RegisterClipboardFormatW(L"HTML Format"), html.c_str(), html.size() + 1);
  CloseClipboard();
}

static void export_shown(t_viewer *w) {
  // Waits out a running job: the control would still be the former script's.
  if (w->file_name.empty() || w->worker.job) return;
  std::wstring filters = filter_list(export_labels, export_patterns, EXPORT_KINDS);
  std::wstring script = wide(w->file_name);
  std::size_t cut = script.find_last_of(L"\\/");
  std::wstring base = script.substr(cut == std::wstring::npos ? 0 : cut + 1);
  std::size_t dot = base.find_last_of(L'.');
  // A name that is just an extension, such as ".mrc", is kept whole. "aide.mrc" becomes "aide" and
  // is offered as "aide.html".
  if (dot != std::wstring::npos && dot > 0) base.resize(dot);
  std::vector<wchar_t> name(32768, L'\0');
  std::wstring first = base + L".html";
  std::copy(first.begin(), first.end(), name.begin());
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = w->hwnd;
  ofn.lpstrFilter = filters.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = (DWORD)name.size();
  ofn.lpstrDefExt = L"html";
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return;
  // Turns the dialog's count from 1 into a kind from 0. An index outside the list falls back to
  // HTML.
  int kind = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= EXPORT_KINDS ? (int)ofn.nFilterIndex - 1 : EXPORT_HTML;
  std::string path = utf8_of_wide(name.data()), why;
  if (!export_control(&w->control, w->file_name.c_str(), path, kind, &why)) tell(w, path + ": " + why);
}

// The search's text and its positions, for the model shown.
static void ready_find_text(t_viewer *w) {
  if (w->find_text_ready) return;
  // Built at the first search, not at each load, and kept until show_ended clears the flag.
  // Scripts that are not searched cost nothing here.
  view_wide_text(&w->view, &w->find_text, &w->find_pos);
  w->find_text_ready = 1;
}

static std::wstring find_word(t_viewer *w) {
  int n = GetWindowTextLengthW(w->find_edit);
  // One more than the length, because GetWindowTextW writes a NUL. It is cut off again below so
  // that size() counts the word's characters.
  std::wstring s((std::size_t)n + 1, L'\0');
  GetWindowTextW(w->find_edit, s.data(), n + 1);
  s.resize((std::size_t)n);
  return s;
}

static int find_options(t_viewer *w) {
  return (SendMessageW(w->find_case, BM_GETCHECK, 0, 0) == BST_CHECKED ? FIND_CASE : 0) |
         (SendMessageW(w->find_word, BM_GETCHECK, 0, 0) == BST_CHECKED ? FIND_WORD : 0);
}

// Turns a model position into an index of the search text, by binary search, which needs find_pos
// in rising order. With positions 0, 1, 3, 4 the model position 3 gives index 2, and so does 2,
// which falls between characters.
static std::size_t wide_index(const t_viewer *w, std::size_t model_pos) {
  return (std::size_t)(std::lower_bound(w->find_pos.begin(), w->find_pos.end(), (std::uint32_t)model_pos) -
                       w->find_pos.begin());
}

static void find_refresh(t_viewer *w) {
  ready_find_text(w);
  const std::wstring word = find_word(w);
  // Marks are stored in model positions, where a character may take several bytes. With positions
  // 0, 1, 3, 4 a two-character match at index 1 runs from 1 to 4, three bytes. The entry past the
  // end serves a match that closes the text.
  w->view.marks.clear();
  for (std::size_t at : find_all(w->find_text, word, find_options(w)))
    w->view.marks.push_back({w->find_pos[at], w->find_pos[at + word.size()] - w->find_pos[at]});
  InvalidateRect(w->view.hwnd, nullptr, FALSE);
}

static void show_find_result(t_viewer *w, int found) {
  // An empty field finds nothing either, but that is no news for the user, so it shows no notice.
  const bool none = found == FIND_NONE && GetWindowTextLengthW(w->find_edit) > 0;
  SetWindowTextW(w->find_notice, found == FIND_WRAPPED ? wide(find_wrapped_text).c_str()
                                 : none              ? wide(find_none_text).c_str()
                                                     : L"");
  ShowWindow(w->find_notice, w->find_open && (found == FIND_WRAPPED || none) ? SW_SHOW : SW_HIDE);
}

// Moves the selection to the next or former match and tells how it went. The marks are left to
// find_refresh.
static int find_step(t_viewer *w, int forward, int from_start) {
  ready_find_text(w);
  const std::wstring word = find_word(w);
  std::size_t a, b;
  view_selection(&w->view, &a, &b);
  // A step forward starts at the selection's end, or it would find the same match again. While
  // typing it starts at the beginning: with "ab" selected at 10, adding "c" searches from 10 and
  // can stay in place.
  std::size_t from = wide_index(w, forward && !from_start ? b : a);
  std::size_t at = 0;
  int found = find_next(w->find_text, word, find_options(w), from, forward, &at);
  if (found != FIND_NONE) view_select(&w->view, w->find_pos[at], w->find_pos[at + word.size()]);
  show_find_result(w, found);
  return found;
}

static void find_show(t_viewer *w, int on) {
  w->find_open = on;
  int cmd = on ? SW_SHOW : SW_HIDE;
  if (on) layout(w);  // placed before they show, so that they show nowhere else first
  // Over the view, which clips itself around them.
  for (HWND c : {w->find_edit, w->find_case, w->find_word, w->find_notice}) {
    // Changes the stacking order alone; layout() has set the places.
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ShowWindow(c, c == w->find_notice ? SW_HIDE : cmd);  // the notice shows with a notice
  }
  if (on) {
    // A selection within one line becomes the word.
    std::size_t a, b;
    view_selection(&w->view, &a, &b);
    // A selection across lines cannot be typed in a one-line field, so the former word stays.
    if (b > a && view_line_of(&w->view, a) == view_line_of(&w->view, b)) {
      std::string sel;
      decode_text(w->control.charset, w->control.text.data() + a, b - a, &sel);
      // Changing the field's text raises EN_CHANGE, so window_proc searches for the word at once,
      // from the start of the selection. The selection thus stays on the chosen text.
      SetWindowTextW(w->find_edit, wide(sel).c_str());
    }
    // Removes what that search may have said, before the box is seen with its new word.
    SetWindowTextW(w->find_notice, L"");
    layout(w);
    SetFocus(w->find_edit);
    // The word is selected, so that typing replaces it.
    SendMessageW(w->find_edit, EM_SETSEL, 0, -1);
    // Needed even after EN_CHANGE: when the field kept its former word no such message came and
    // the marks are still empty.
    find_refresh(w);
    RedrawWindow(w->view.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  } else {
    // The last match stays selected in the view; just the marks go.
    w->view.marks.clear();
    InvalidateRect(w->view.hwnd, nullptr, FALSE);
    SetFocus(w->view.hwnd);
  }
}

// The find box's field: Escape closes the box, Enter finds the next match
// (Shift+Enter the one before).
static LRESULT CALLBACK find_edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  t_viewer *w = (t_viewer *)data;
  if (msg == WM_KEYDOWN && wp == VK_ESCAPE) {
    find_show(w, 0);
    return 0;
  }
  if (msg == WM_KEYDOWN && wp == VK_RETURN) {
    // GetKeyState is negative while the key is down, so this is 1 (forward) without Shift and 0
    // with it.
    find_step(w, GetKeyState(VK_SHIFT) >= 0, 0);
    return 0;
  }
  // The key press was handled above. Its character would make a one-line field beep.
  if (msg == WM_CHAR && (wp == L'\r' || wp == 27)) return 0;
  if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DefSubclassProc(hwnd, msg, wp, lp);
  return DefSubclassProc(hwnd, msg, wp, lp);
}

// Asks for a line number in a small modal window: 1 with it in *line.
static int ask_line(t_viewer *w, long lines, long *line) {
  struct s_ask {
    HWND edit = nullptr;
    int done = 0, ok = 0;
  } ask;
  static const wchar_t ask_class[] = L"KelvaraGoToLine";
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // Null until the pointer is stored after CreateWindowExW returns. Messages sent during the
    // creation go to the default procedure.
    s_ask *a = (s_ask *)GetWindowLongPtrW(h, GWLP_USERDATA);
    if (m == WM_COMMAND && a) {
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        a->ok = LOWORD(wp) == IDOK;
        a->done = 1;
        return 0;
      }
    }
    // Closing by the title bar sets done without ok, so it counts as a cancel. The window itself
    // is destroyed after the loop.
    if (m == WM_CLOSE && a) {
      a->done = 1;
      return 0;
    }
    return DefWindowProcW(h, m, wp, lp);
  };
  wc.hInstance = w->inst;
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = ask_class;
  // On later calls the class exists already and this fails. That is expected, as the first
  // registration stays in use.
  RegisterClassExW(&wc);
  RECT pr;
  GetWindowRect(w->hwnd, &pr);
  HWND dlg = CreateWindowExW(WS_EX_DLGMODALFRAME, ask_class, L"Kelvara", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                             pr.left + scaled(w, 40), pr.top + scaled(w, 60), scaled(w, 260), scaled(w, 130), w->hwnd,
                             nullptr, w->inst, nullptr);
  SetWindowLongPtrW(dlg, GWLP_USERDATA, (LONG_PTR)&ask);
  wchar_t prompt[80];
  wsprintfW(prompt, L"Aller à la ligne (1 - %ld) :", lines);
  HWND label = CreateWindowExW(0, L"STATIC", prompt, WS_CHILD | WS_VISIBLE, scaled(w, 10), scaled(w, 10), scaled(w, 230),
                               scaled(w, 18), dlg, nullptr, w->inst, nullptr);
  ask.edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL,
                             scaled(w, 10), scaled(w, 32), scaled(w, 230), scaled(w, 22), dlg, nullptr, w->inst, nullptr);
  HWND ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, scaled(w, 80),
                            scaled(w, 64), scaled(w, 75), scaled(w, 24), dlg, (HMENU)IDOK, w->inst, nullptr);
  HWND cancel = CreateWindowExW(0, L"BUTTON", L"Annuler", WS_CHILD | WS_VISIBLE | WS_TABSTOP, scaled(w, 165), scaled(w, 64),
                                scaled(w, 75), scaled(w, 24), dlg, (HMENU)IDCANCEL, w->inst, nullptr);
  for (HWND c : {label, ask.edit, ok, cancel}) SendMessageW(c, WM_SETFONT, (WPARAM)w->ui_font, TRUE);
  // Disabling the owner is what makes the window modal. viewer_key tests the same state and leaves
  // the keys alone meanwhile.
  EnableWindow(w->hwnd, FALSE);
  ShowWindow(dlg, SW_SHOW);
  SetFocus(ask.edit);
  MSG msg;
  while (!ask.done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Enter and Escape are taken before IsDialogMessageW sees them, so they end the question from
    // the number field.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
      ask.ok = ask.done = 1;
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      ask.done = 1;
      continue;
    }
    if (!IsDialogMessageW(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  wchar_t text[32] = L"";
  GetWindowTextW(ask.edit, text, 32);
  // The owner is enabled before the small window goes. In the other order Windows would activate
  // some other program's window.
  EnableWindow(w->hwnd, TRUE);
  DestroyWindow(dlg);
  SetForegroundWindow(w->hwnd);
  if (!ask.ok || !text[0]) return 0;
  *line = wcstol(text, nullptr, 10);
  // 0 is refused here. A number past the last line is let through, since view_go_to_line clamps
  // it.
  return *line > 0;
}

static void set_theme(t_viewer *w, int k) {
  w->theme = k;
  // Theme 0 is the engine's own colours, which the view takes as null.
  view_set_theme(&w->view, k == 0 ? nullptr : &builtin_theme(k));
}

static void set_zoom(t_viewer *w, int z) {
  // At either limit a further step leaves the size as it is. w->zoom holds the clamped value, so
  // the way back starts at once.
  w->zoom = std::clamp(z, (int)ZOOM_MIN, (int)ZOOM_MAX);
  view_set_zoom(&w->view, w->zoom);
}

// The one place where commands run, whether from the button, a key, the menu or the wheel. Ids it
// does not know, such as other notices of the find field, do nothing.
static void command(t_viewer *w, int id) {
  if (id >= ID_THEME && id < ID_THEME + (int)VIEW_THEMES) {
    set_theme(w, id - ID_THEME);
    return;
  }
  switch (id) {
    case ID_OPEN: ouvrir(w); break;
    case ID_COPY:
      // The focus decides what is copied: the field's own text or the script's selection.
      if (GetFocus() == w->find_edit) SendMessageW(w->find_edit, WM_COPY, 0, 0);
      else copy_selection(w);
      break;
    case ID_SELECT_ALL:
      if (GetFocus() == w->find_edit) SendMessageW(w->find_edit, EM_SETSEL, 0, -1);
      else view_select_all(&w->view);
      break;
    case ID_FIND: find_show(w, 1); break;
    case ID_FIND_NEXT:
      if (w->find_open) find_step(w, 1, 0);
      break;
    case ID_FIND_PREVIOUS:
      if (w->find_open) find_step(w, 0, 0);
      break;
    case ID_GO_TO_LINE: {
      long line = 0;
      if (ask_line(w, view_line_count(&w->view), &line)) view_go_to_line(&w->view, line);
      // The focus returns to the view after a cancel too, so that its keys work again.
      SetFocus(w->view.hwnd);
      break;
    }
    case ID_LINE_NUMBERS: view_set_line_numbers(&w->view, !w->view.line_numbers); break;
    case ID_EXPORT: export_shown(w); break;
    case ID_RELOAD: reload(w); break;
    case ID_ZOOM_IN: set_zoom(w, w->zoom + 1); break;
    case ID_ZOOM_OUT: set_zoom(w, w->zoom - 1); break;
    case ID_ZOOM_RESET: set_zoom(w, 0); break;
  }
}

static void context_menu(t_viewer *w, int x, int y) {
  HMENU menu = CreatePopupMenu(), themes = CreatePopupMenu();
  std::size_t a, b;
  view_selection(&w->view, &a, &b);
  // Indexed by the command's number, like command_labels and command_keys. The order here must
  // follow that of the CMD_ values.
  const int ids[VIEW_COMMANDS] = {ID_COPY, ID_SELECT_ALL, ID_FIND, ID_GO_TO_LINE, ID_LINE_NUMBERS, ID_EXPORT, ID_RELOAD};
  for (int k = 0; k < VIEW_COMMANDS; k++) {
    if (k == CMD_FIND || k == CMD_EXPORT) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // The themes' submenu has no command number of its own, so it is slipped in before the export,
    // between two separators.
    if (k == CMD_EXPORT) {
      for (int t = 0; t < VIEW_THEMES; t++)
        AppendMenuW(themes, MF_STRING | (w->theme == t ? MF_CHECKED : 0), ID_THEME + t, wide(theme_labels[t]).c_str());
      AppendMenuW(menu, MF_POPUP, (UINT_PTR)themes, wide(theme_menu_label).c_str());
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    UINT flags = MF_STRING;
    if (k == CMD_COPY && b <= a) flags |= MF_GRAYED;
    if ((k == CMD_EXPORT || k == CMD_RELOAD) && w->file_name.empty()) flags |= MF_GRAYED;
    if (k == CMD_LINE_NUMBERS && w->view.line_numbers) flags |= MF_CHECKED;
    // The text after the tab is shown in the menu's right-hand column.
    std::string label = std::string(command_labels[k]) + "\t" + command_keys[k];
    AppendMenuW(menu, flags, ids[k], wide(label).c_str());
  }
  // TPM_RETURNCMD gives the chosen id back, or 0 when the menu is left, and posts no WM_COMMAND.
  // The command can thus run after the menu is destroyed.
  int id = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, w->hwnd, nullptr);
  // Destroys the themes' submenu too, since it was attached to this menu.
  DestroyMenu(menu);
  if (id) command(w, id);
}

// A state line per fact, for the tests under Wine.
static void write_state(t_viewer *w) {
  if (w->state_file.empty()) return;
  // Binary mode keeps the line ends as a bare LF.
  std::FILE *f = _wfopen(wide(w->state_file).c_str(), L"wb");
  if (!f) return;
  wchar_t title[256] = L"";
  GetWindowTextW(w->hwnd, title, 256);
  std::size_t a, b;
  view_selection(&w->view, &a, &b);
  wchar_t notice[128] = L"";
  GetWindowTextW(w->find_notice, notice, 128);
  std::fprintf(f, "title=%s\nfile=%s\nlines=%ld\ntop=%ld\nzoom=%d\nline_numbers=%d\ntheme=%d\nmarks=%zu\n"
               "selection=%zu %zu\nfind_open=%d\nfind_notice=%s\ncolouring=%d\nruns_cancelled=%d\nnotice=%s\n"
               "text_size=%zu\n",
               utf8_of_wide(title).c_str(), w->file_name.c_str(), view_line_count(&w->view), w->view.top, w->zoom,
               w->view.line_numbers, w->theme, w->view.marks.size(), a, b, w->find_open,
               utf8_of_wide(notice).c_str(), w->worker.job ? 1 : 0, w->runs_cancelled, w->notice.c_str(),
               w->control.text.size());
  std::fclose(f);
}

// Saves the window as it shows on the screen to a 24-bit BMP file.
static int save_screenshot(t_viewer *w, const std::string &path) {
  RECT rc;
  GetWindowRect(w->hwnd, &rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void *bits = nullptr;
  HBITMAP bm = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bm);
  // Copied from the screen, so other windows lying over this one are in the picture.
  BitBlt(mem, 0, 0, width, height, screen, rc.left, rc.top, SRCCOPY);
  // GDI may hold drawing calls back. The pixels are read from memory below, so they must be
  // finished first.
  GdiFlush();
  // BMP rows are padded to a multiple of 4 bytes: a width of 401 needs 1203 and takes 1204.
  const DWORD row = (DWORD)((width * 3 + 3) & ~3), size = row * (DWORD)height;
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  // The pixels follow the two headers, 14 and 40 bytes, so they start at 54.
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + size;
  int ok = 0;
  if (std::FILE *f = _wfopen(wide(path).c_str(), L"wb")) {
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, 1, size, f) == size;
    // Closed even after a failed write. A failure of the close counts too, as buffered bytes may
    // reach the disk just then.
    ok = std::fclose(f) == 0 && ok;
  }
  // A bitmap cannot be deleted while it is selected in a context.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  t_viewer *w = (t_viewer *)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
  // The viewer arrives as the creation parameter. It is stored this early, with the handle,
  // because further messages come before CreateWindowExW returns.
  if (msg == WM_NCCREATE) {
    w = (t_viewer *)((CREATESTRUCTW *)lp)->lpCreateParams;
    w->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)w);
  }
  // Windows sends some messages before WM_NCCREATE, when there is no viewer yet.
  if (!w) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_SIZE: layout(w); return 0;
    case WM_PAINT: paint_labels(w); return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == ID_FIND_EDIT && HIWORD(wp) == EN_CHANGE) {
        find_refresh(w);
        find_step(w, 1, 1);  // searches as the word is typed
        return 0;
      }
      if ((LOWORD(wp) == ID_FIND_CASE || LOWORD(wp) == ID_FIND_WORD) && HIWORD(wp) == BN_CLICKED) {
        // A change of option renews the marks without moving the selection, and the focus returns
        // to the field so that Enter goes on searching.
        find_refresh(w);
        SetFocus(w->find_edit);
        return 0;
      }
      command(w, LOWORD(wp));
      return 0;
    case WM_JOB_ENDED: show_ended(w); return 0;
    case WM_TIMER:
      if (wp == TIMER_PROGRESS) show_progress(w);
      if (wp == TIMER_WATCH) watch_tick(w);
      if (wp == TIMER_SHOT) {
        // Windows timers repeat, and this one must fire once.
        KillTimer(hwnd, TIMER_SHOT);
        UpdateWindow(hwnd);
        int ok = save_screenshot(w, w->screenshot);
        w->screenshot.clear();
        // The exit code tells the caller whether the picture was saved: 0 for yes, 1 for no.
        PostQuitMessage(ok ? 0 : 1);
      }
      return 0;
    case WM_DROPFILES: {
      HDROP drop = (HDROP)wp;
      // Asks for the length of the first name, which leaves out the NUL. Further files of the same
      // drop are ignored.
      UINT n = DragQueryFileW(drop, 0, nullptr, 0);
      std::vector<wchar_t> name(n + 1);
      DragQueryFileW(drop, 0, name.data(), n + 1);
      DragFinish(drop);
      viewer_open(w, viewer_full_name(utf8_of_wide(name.data()).c_str()));
      return 0;
    }
    case WM_COPYDATA: {
      const COPYDATASTRUCT *cd = (const COPYDATASTRUCT *)lp;
      // The length comes from the message, so the sender's text needs no closing NUL.
      std::string name((const char *)cd->lpData, cd->cbData);
      if (cd->dwData == COPY_SCREENSHOT) {
        // Paints what is still pending, because the picture is taken from the screen.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        return save_screenshot(w, name);
      }
      if (cd->dwData != COPY_DROP) return FALSE;
      return viewer_open(w, viewer_full_name(name.c_str()));
    }
    case WM_WRITE_STATE: write_state(w); return 0;
    // Answers 1 when a script is shown and no run is held. The repaint comes first, so that the
    // answer also means it is painted.
    case WM_IS_SHOWN:
      if (w->worker.job || w->file_name.empty()) return 0;
      RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      return 1;
    case VIEW_NOTIFY_MENU: context_menu(w, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case VIEW_NOTIFY_ZOOM: command(w, wp ? ID_ZOOM_IN : ID_ZOOM_OUT); return 0;
    case WM_CONTEXTMENU: return 0;
    case 0x02E0: {  // WM_DPICHANGED
      // Set before the window is resized below: SetWindowPos leads to WM_SIZE, and layout() must
      // already scale by the new dpi.
      w->dpi = HIWORD(wp);
      const RECT *r = (const RECT *)lp;
      view_set_dpi(&w->view, w->dpi);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS: SetFocus(w->find_open && GetFocus() == w->find_edit ? w->find_edit : w->view.hwnd); return 0;
    case WM_DESTROY:
      // Stops the run before the message loop ends, as nobody would take its result.
      worker_cancel(&w->worker);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Meant for the message loop, before the message is dispatched. It returns 1 when the key was
// used, and the message should then go no further.
int viewer_key(t_viewer *w, MSG *m) {
  if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN) return 0;
  if (m->hwnd != w->hwnd && !IsChild(w->hwnd, m->hwnd)) return 0;  // a dialog's own keys
  if (!IsWindowEnabled(w->hwnd)) return 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  const bool in_field = m->hwnd == w->find_edit;  // its own Ctrl+A, Ctrl+C
  const WPARAM k = m->wParam;
  int id = 0;
  if (k == VK_F3) id = shift ? ID_FIND_PREVIOUS : ID_FIND_NEXT;
  else if (k == VK_F5 && !ctrl) id = ID_RELOAD;
  else if (ctrl) {
    switch (k) {
      case 'O': id = ID_OPEN; break;
      case 'F': id = ID_FIND; break;
      case 'G': id = ID_GO_TO_LINE; break;
      case 'L': id = ID_LINE_NUMBERS; break;
      case 'E': id = ID_EXPORT; break;
      // An id of 0 leaves the key to the find field, where it acts on the typed word.
      case 'A': id = in_field ? 0 : ID_SELECT_ALL; break;
      case 'C': case VK_INSERT: id = in_field ? 0 : ID_COPY; break;
      case VK_OEM_PLUS: case VK_ADD: id = ID_ZOOM_IN; break;
      case VK_OEM_MINUS: case VK_SUBTRACT: id = ID_ZOOM_OUT; break;
      case '0': case VK_NUMPAD0: id = ID_ZOOM_RESET; break;
    }
  }
  if (!id) return 0;
  command(w, id);
  return 1;
}

HWND create_viewer(t_viewer *w, HINSTANCE inst, int show) {
  w->inst = inst;
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  register_script_view(inst);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = inst;
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  wc.hIconSm = (HICON)LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                 GetSystemMetrics(SM_CYSMICON), 0);
  wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);  // the button-face colour
  wc.lpszClassName = window_class;
  RegisterClassExW(&wc);

  // The control is set up before the window exists, so the window procedure finds a usable one
  // from its first message.
  viewer_control_init(&w->control);

  // WS_CLIPCHILDREN keeps the window's own background from being painted over the view and the
  // find controls, which would flicker.
  HWND hwnd = CreateWindowExW(WS_EX_ACCEPTFILES, window_class, L"Kelvara", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400,
                              400, nullptr, nullptr, inst, w);
  if (!hwnd) return nullptr;
  // The dpi is known once the window exists, so it is made 400 by 400 first and enlarged below
  // where needed.
  w->dpi = window_dpi(hwnd);
  NONCLIENTMETRICSW ncm = {};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  // Nine points at 96 dpi give -12. The minus asks for the height of the characters without the
  // extra leading.
  ncm.lfMessageFont.lfHeight = -MulDiv(9, w->dpi, 72);
  ncm.lfMessageFont.lfQuality = NONANTIALIASED_QUALITY;  // the labels unsmoothed, as on Linux
  w->ui_font = CreateFontIndirectW(&ncm.lfMessageFont);
  if (w->dpi != 96) SetWindowPos(hwnd, nullptr, 0, 0, scaled(w, 400), scaled(w, 400), SWP_NOZORDER | SWP_NOMOVE);

  // Given before the view is created, so that it starts with the right dpi.
  w->view.dpi = w->dpi;
  create_script_view(hwnd, &w->view);
  w->button = CreateWindowExW(0, L"BUTTON", L"Ouvrir ", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 60, 22,
                              hwnd, (HMENU)(INT_PTR)ID_OPEN, inst, nullptr);
  // The find controls are made without WS_VISIBLE and with dummy sizes. find_show places and shows
  // them.
  w->find_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 10, 10, hwnd,
                                 (HMENU)(INT_PTR)ID_FIND_EDIT, inst, nullptr);
  SendMessageW(w->find_edit, EM_SETCUEBANNER, TRUE, (LPARAM)L"Rechercher");
  SetWindowSubclass(w->find_edit, find_edit_proc, 1, (DWORD_PTR)w);
  w->find_case = CreateWindowExW(0, L"BUTTON", L"Aa", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10, hwnd,
                                 (HMENU)(INT_PTR)ID_FIND_CASE, inst, nullptr);
  w->find_word = CreateWindowExW(0, L"BUTTON", L"Mot", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10, hwnd,
                                 (HMENU)(INT_PTR)ID_FIND_WORD, inst, nullptr);
  w->find_notice = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, hwnd, nullptr, inst, nullptr);
  for (HWND c : {w->button, w->find_edit, w->find_case, w->find_word, w->find_notice})
    SendMessageW(c, WM_SETFONT, (WPARAM)w->ui_font, TRUE);

  // Theme 0 needs no call, since the view starts with a null theme.
  if (int k = start_theme(desktop_is_dark())) set_theme(w, k);
  DragAcceptFiles(hwnd, TRUE);
  SetTimer(hwnd, TIMER_WATCH, 500, nullptr);
  // The children exist from here on, so this is the first layout that can place them.
  layout(w);
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  SetFocus(w->view.hwnd);
  return hwnd;
}

}  // namespace kelvara
