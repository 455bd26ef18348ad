// The Windows viewer's main window: titled "Kelvara", the script view, the
// open button "Ouvrir " and the label "Fichier:" followed by the path of
// the script shown; find box, go to line, zoom, line numbers, copy with
// colours, export, reload and themes by keys and the view's context menu.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "kelvara/richedit.h"
#include "kelvara/textcodec.h"
#include "viewer_core/colour_job.h"
#include "viewer_win32/script_view.h"

namespace kelvara {

// Window messages of the viewer: a colouring run has ended; the test
// hooks (kelvara.exe's state written to KELVARA_TEST_STATE).
enum { WM_JOB_ENDED = WM_APP + 1, WM_WRITE_STATE = WM_APP + 50 };
// WM_COPYDATA kinds the test driver sends: a path dropped on the window.
enum { COPY_DROP = 0x4B44 };

// A file's stamp, to see it change on disk.
typedef struct s_file_stamp {
  FILETIME written = {};
  ULONGLONG size = 0;
  int exists = 0;
} t_file_stamp;

typedef struct s_viewer {
  HINSTANCE inst = nullptr;
  HWND hwnd = nullptr, button = nullptr;
  HWND find_edit = nullptr, find_case = nullptr, find_word = nullptr, find_notice = nullptr;
  int find_open = 0;
  t_script_view view;
  t_richedit control;  // the model shown
  std::unique_ptr<t_charset, void (*)(t_charset *)> charset{nullptr, charset_close};
  std::string file_name;          // the script shown; empty until one is
  const char *log_name = "debug.txt";  // the trace log of each run; null for none
  std::string encoding;           // --encoding NAME
  std::string notice;             // said once in the window: the log could not be written
  t_colour_worker worker;
  int keep_top = 0;
  DWORD run_started = 0;
  int theme = 0;
  int zoom = 0;
  int runs_cancelled = 0;
  int dpi = 96;
  HFONT ui_font = nullptr;
  // The text searched, made when a search needs it, for the model shown.
  std::wstring find_text;
  std::vector<std::uint32_t> find_pos;
  int find_text_ready = 0;
  t_file_stamp stamp;      // of the file shown, as it was when read
  t_file_stamp read_stamp; // of the file being coloured, as it was when read
  t_file_stamp changed;    // a change seen once, reloaded when seen twice
  int change_seen = 0;
  std::string screenshot;  // KELVARA_SCREENSHOT: saved once shown, then quit
  std::string state_file;  // KELVARA_TEST_STATE
} t_viewer;

// Builds the main window and shows it (show: the nCmdShow of the start).
HWND create_viewer(t_viewer *w, HINSTANCE inst, int show);
// The window's keys, whatever child has the focus: 1 when msg was one
// (and its command has run), 0 for the message loop to go on with it.
int viewer_key(t_viewer *w, MSG *msg);
// Opens the script at path (UTF-8, full): 1 when read and colouring, 0
// when refused, and then nothing has changed.
int viewer_open(t_viewer *w, const std::string &path, int keep_top = 0);
// A name given outside the dialog (the command line, a drop) as a full path.
std::string viewer_full_name(const char *name);

}  // namespace kelvara
