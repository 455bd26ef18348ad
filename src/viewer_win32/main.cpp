// kelvara.exe, the desktop viewer on Windows: shows an mIRC script with its
// syntax colours.
//   kelvara.exe [--encoding NAME] [FILE]
// With FILE the script is opened at start as if it had been chosen with the
// open button; a FILE that cannot be opened is named with the reason in a
// message box (there is no console). For the tests: KELVARA_SCREENSHOT=PATH
// saves the window as a BMP image to PATH once the script is shown, and
// quits; KELVARA_TEST_STATE=PATH is where the window writes its state when
// asked (tests/windows/viewer_driver.cpp).
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kelvara/version.h"
#include "platform/windows/wide.h"
#include "text/names.h"
#include "viewer_core/open_rules.h"
#include "viewer_win32/window.h"

using namespace kelvara;

static std::string env(const wchar_t *name) {
  const wchar_t *v = _wgetenv(name);
  return v ? utf8_of_wide(v) : std::string();
}

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int show) {
  int argc = 0;
  wchar_t **wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int k = 0; k < argc; k++) args.push_back(utf8_of_wide(wargv[k]));
  LocalFree(wargv);
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());

  for (int k = 1; k < argc; k++) {
    if (args[k] == "--help" || args[k] == "-h" || args[k] == "/?") {
      MessageBoxW(nullptr,
                  L"kelvara [--encoding NAME] [FILE]\n\nShows an mIRC script with its syntax colours.\n\n"
                  L"--encoding NAME  read scripts in encoding NAME instead of UTF-8 with Windows-1252 for "
                  L"the bytes that are not UTF-8",
                  L"Kelvara", MB_OK | MB_ICONINFORMATION);
      return 0;
    }
    if (args[k] == "--version") {
      MessageBoxW(nullptr, wide_of_utf8("kelvara " KELVARA_VERSION).c_str(), L"Kelvara", MB_OK | MB_ICONINFORMATION);
      return 0;
    }
  }
  t_viewer_args opts;
  read_viewer_args(argc, argv.data(), &opts);
  if (opts.encoding_given) {
    std::string why;
    t_charset *cs = charset_open(opts.encoding.c_str(), &why);
    if (!cs) {
      MessageBoxW(nullptr, wide_of_utf8(("kelvara: " + opts.encoding + ": " + why).c_str()).c_str(), L"Kelvara",
                  MB_OK | MB_ICONERROR);
      return 1;
    }
    charset_close(cs);
  }

  t_viewer w;
  w.encoding = opts.encoding;
  w.screenshot = env(L"KELVARA_SCREENSHOT");
  w.state_file = env(L"KELVARA_TEST_STATE");
  if (!create_viewer(&w, inst, show)) return 1;
  if (!opts.file.empty()) {
    const std::string path = viewer_full_name(opts.file.c_str());
    if (path.empty() || !viewer_open(&w, path)) {
      const char *name = opts.file.c_str();
      const std::string text = quote_name(name) + "\n\n" + open_failure_text(path.empty() ? name : path.c_str());
      MessageBoxW(w.hwnd, wide_of_utf8(text.c_str()).c_str(), L"Kelvara", MB_OK | MB_ICONWARNING);
    }
  }
  if (!w.screenshot.empty() && opts.file.empty()) SetTimer(w.hwnd, 3, 500, nullptr);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!viewer_key(&w, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return (int)msg.wParam;
}
