// Drives kelvara.exe under Wine for tests/windows/viewer_exe_test.py: finds
// its window and sends it keys, fills its file dialogs, reads the
// clipboard, asks the window for its state.
//   viewer_driver state              the window writes KELVARA_TEST_STATE
//   viewer_driver keys KEY...        ctrl+f, shift+f3, text:WORD, enter, ...
//   viewer_driver click-open         presses "Ouvrir "
//   viewer_driver dialog PATH [N]    types PATH in the open or save dialog,
//                                    filter N (from 1) chosen first, and
//                                    presses its OK button
//   viewer_driver drop PATH          a file dropped on the window
//   viewer_driver shot PATH          the window saves a screenshot (BMP)
//   viewer_driver clip DIR           the clipboard's text, "Rich Text Format"
//                                    and "HTML Format" to DIR/text.txt,
//                                    DIR/rtf.rtf, DIR/html.txt
//   viewer_driver time-open PATH     opens PATH as a drop, prints the time
//                                    until it is shown and the longest
//                                    the window took to answer meanwhile
//   viewer_driver message            prints the text of the viewer's
//                                    message box and closes it
// Exits 0, or 1 with a message when the window or dialog is not there.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static HWND viewer() {
  // A first Wine program on a display may take several seconds to start.
  for (int k = 0; k < 600; k++) {
    if (HWND w = FindWindowW(L"KelvaraWindow", nullptr)) return w;
    Sleep(100);
  }
  std::fprintf(stderr, "viewer_driver: no viewer window\n");
  std::exit(1);
}

static std::wstring wide(const char *s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w((std::size_t)n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(w.size() - 1);
  return w;
}

static void press(std::vector<INPUT> *in, WORD vk, bool up) {
  INPUT i = {};
  i.type = INPUT_KEYBOARD;
  i.ki.wVk = vk;
  i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  in->push_back(i);
}

static WORD key_code(const std::string &name) {
  static const struct {
    const char *name;
    WORD vk;
  } keys[] = {{"f3", VK_F3},       {"f5", VK_F5},         {"enter", VK_RETURN},   {"escape", VK_ESCAPE},
              {"plus", VK_OEM_PLUS}, {"equal", VK_OEM_PLUS}, {"minus", VK_OEM_MINUS}, {"add", VK_ADD},
              {"subtract", VK_SUBTRACT}, {"down", VK_DOWN}, {"right", VK_RIGHT},  {"end", VK_END},
              {"home", VK_HOME},   {"next", VK_NEXT},     {"tab", VK_TAB}};
  for (const auto &k : keys)
    if (name == k.name) return k.vk;
  if (name.size() == 1) return (WORD)VkKeyScanW((wchar_t)name[0]) & 0xFF;
  std::fprintf(stderr, "viewer_driver: unknown key %s\n", name.c_str());
  std::exit(1);
}

// One key as the tests name it: "ctrl+shift+f3", or "text:WORD" typed as characters.
static void send_key(const std::string &name) {
  std::vector<INPUT> in;
  if (name.rfind("text:", 0) == 0) {
    for (wchar_t c : wide(name.c_str() + 5)) {
      INPUT i = {};
      i.type = INPUT_KEYBOARD;
      i.ki.wScan = c;
      i.ki.dwFlags = KEYEVENTF_UNICODE;
      in.push_back(i);
      i.ki.dwFlags |= KEYEVENTF_KEYUP;
      in.push_back(i);
    }
  } else {
    std::vector<WORD> mods;
    std::string rest = name;
    for (;;) {
      std::size_t plus = rest.find('+');
      if (plus == std::string::npos || plus == 0) break;
      std::string m = rest.substr(0, plus);
      if (m == "ctrl") mods.push_back(VK_CONTROL);
      else if (m == "shift") mods.push_back(VK_SHIFT);
      else break;
      rest = rest.substr(plus + 1);
    }
    WORD vk = key_code(rest);
    for (WORD m : mods) press(&in, m, false);
    press(&in, vk, false);
    press(&in, vk, true);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) press(&in, *it, true);
  }
  SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
  Sleep(150);
}

// The file dialog the viewer has open.
static HWND dialog_of(HWND owner) {
  for (int k = 0; k < 100; k++) {
    HWND d = nullptr;
    while ((d = FindWindowExW(nullptr, d, L"#32770", nullptr)))
      if (GetWindow(d, GW_OWNER) == owner && IsWindowVisible(d)) return d;
    Sleep(100);
  }
  std::fprintf(stderr, "viewer_driver: no dialog\n");
  std::exit(1);
}

static void write_file(const std::string &path, const void *data, std::size_t n) {
  std::FILE *f = _wfopen(wide(path.c_str()).c_str(), L"wb");
  if (!f) std::exit(1);
  std::fwrite(data, 1, n, f);
  std::fclose(f);
}

int main() {
  // The arguments in UTF-8, from the wide command line: the narrow one is
  // in the ANSI code page, which cannot hold every name.
  int argc = 0;
  wchar_t **wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int k = 0; k < argc; k++) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wargv[k], -1, nullptr, 0, nullptr, nullptr);
    std::string a((std::size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wargv[k], -1, a.data(), n, nullptr, nullptr);
    a.resize(a.size() - 1);
    args.push_back(a);
  }
  std::vector<char *> arg_ptrs;
  for (std::string &a : args) arg_ptrs.push_back(a.data());
  char **argv = arg_ptrs.data();
  if (argc < 2) return 2;
  const std::string what = argv[1];
  HWND w = viewer();
  if (what == "state") {
    SendMessageW(w, WM_APP + 50, 0, 0);
  } else if (what == "keys") {
    SetForegroundWindow(w);
    Sleep(100);
    for (int k = 2; k < argc; k++) send_key(argv[k]);
  } else if (what == "click-open") {
    HWND b = FindWindowExW(w, nullptr, L"BUTTON", L"Ouvrir ");
    if (!b) return 1;
    PostMessageW(b, BM_CLICK, 0, 0);
  } else if (what == "dialog" && argc >= 3) {
    HWND d = dialog_of(w);
    if (argc >= 4) {
      HWND types = GetDlgItem(d, 0x470);  // cmb1, the file types
      SendMessageW(types, CB_SETCURSEL, (WPARAM)(std::atoi(argv[3]) - 1), 0);
      SendMessageW(d, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), (LPARAM)types);
      SendMessageW(d, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), (LPARAM)types);
    }
    std::wstring path = wide(argv[2]);
    if (!SetDlgItemTextW(d, 0x47C, path.c_str())) SetDlgItemTextW(d, 0x480, path.c_str());  // cmb13, or edt1
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(d, IDOK));
  } else if (what == "drop" && argc >= 3) {
    COPYDATASTRUCT cd = {0x4B44, (DWORD)std::strlen(argv[2]), argv[2]};
    if (!SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cd)) {
      std::fprintf(stderr, "viewer_driver: the drop was refused\n");
      return 1;
    }
  } else if (what == "shot" && argc >= 3) {
    COPYDATASTRUCT cd = {0x4B53, (DWORD)std::strlen(argv[2]), argv[2]};
    if (!SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cd)) return 1;
  } else if (what == "clip" && argc >= 3) {
    const std::string dir = argv[2];
    if (!OpenClipboard(nullptr)) return 1;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      const wchar_t *t = (const wchar_t *)GlobalLock(h);
      int n = WideCharToMultiByte(CP_UTF8, 0, t, -1, nullptr, 0, nullptr, nullptr);
      std::string s((std::size_t)n, '\0');
      WideCharToMultiByte(CP_UTF8, 0, t, -1, s.data(), n, nullptr, nullptr);
      GlobalUnlock(h);
      write_file(dir + "\\text.txt", s.data(), s.size() - 1);
    }
    const struct {
      const wchar_t *format;
      const char *file;
    } formats[] = {{L"Rich Text Format", "\\rtf.rtf"}, {L"HTML Format", "\\html.txt"}};
    for (const auto &f : formats) {
      if (HANDLE h = GetClipboardData(RegisterClipboardFormatW(f.format))) {
        const char *t = (const char *)GlobalLock(h);
        std::size_t n = strnlen(t, GlobalSize(h));
        write_file(dir + f.file, t, n);
        GlobalUnlock(h);
      }
    }
    CloseClipboard();
  } else if (what == "time-open" && argc >= 3) {
    // For bench/viewer/windows.sh: the time from the drop (the end of a
    // dialog) to the script shown and painted, asking the window every
    // 10 ms meanwhile how long it takes to answer.
    LARGE_INTEGER freq, t0, a, b;
    QueryPerformanceFrequency(&freq);
    auto ms = [&](const LARGE_INTEGER &x, const LARGE_INTEGER &y) {
      return (double)(y.QuadPart - x.QuadPart) * 1000.0 / (double)freq.QuadPart;
    };
    // From a window that has started and is idle, as it is when a user
    // picks a file.
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (HANDLE proc = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid)) {
      WaitForInputIdle(proc, 30000);
      CloseHandle(proc);
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
    Sleep(1000);
    COPYDATASTRUCT cd = {0x4B44, (DWORD)std::strlen(argv[2]), argv[2]};
    QueryPerformanceCounter(&t0);
    if (!SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cd)) return 1;
    QueryPerformanceCounter(&a);
    const double reading = ms(t0, a);  // the window reads the file, then starts the run
    double longest = 0;
    for (;;) {
      DWORD_PTR shown = 0;
      QueryPerformanceCounter(&a);
      SendMessageTimeoutW(w, WM_APP + 51, 0, 0, SMTO_NORMAL, 60000, &shown);
      QueryPerformanceCounter(&b);
      if (ms(a, b) > longest) longest = ms(a, b);
      if (shown) break;
      Sleep(10);
    }
    std::printf("shown %.3f s (reading and starting the run %.3f s), longest wait %.0f ms\n", ms(t0, b) / 1000.0,
                reading / 1000.0, longest);
  } else if (what == "message") {
    // The message box the viewer shows: its text on standard output, then
    // closed.
    HWND d = dialog_of(w);
    wchar_t text[1024] = L"";
    GetDlgItemTextW(d, 0xFFFF, text, 1024);
    char out[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    if (n > 0) std::fwrite(out, 1, (std::size_t)n - 1, stdout);
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  } else {
    return 2;
  }
  return 0;
}
