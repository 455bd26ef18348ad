// The Windows forms. The standard streams are switched to binary mode:
// in text mode the C runtime writes CR LF for every LF (CR CR LF for a CR
// LF already there) and takes a Ctrl+Z for the end of input. The arguments
// come from the wide command line, converted to UTF-8. The programs carry
// a manifest that makes UTF-8 their code page (windows/utf8.manifest), so
// that the C runtime's narrow calls (fopen, stat, ...) take UTF-8 paths and
// names outside the user's code page work. On a console, terminal colours
// are switched on and the console reads the bytes written as UTF-8.
#include "platform/program_start.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/windows/wide.h"

namespace kelvara {

namespace {

// The arguments from the wide command line, in UTF-8; they live as long
// as the process.
bool arguments_from_wide_command_line(int *argc, char ***argv) {
  int n = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return false;
  static std::vector<std::string> words;
  static std::vector<char *> pointers;
  words.clear();
  for (int k = 0; k < n; k++) words.push_back(utf8_of_wide(wide[k]));
  LocalFree(wide);
  pointers.clear();
  for (std::string &w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  *argc = n;
  *argv = pointers.data();
  return true;
}

// Terminal colours on a console: its virtual-terminal processing, where
// the console has it. A file or a pipe is left as it is.
void console_colours(DWORD which) {
  HANDLE h = GetStdHandle(which);
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return;  // not a console
  SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

void start_program(int *argc, char ***argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  arguments_from_wide_command_line(argc, argv);
  SetConsoleOutputCP(CP_UTF8);
  console_colours(STD_OUTPUT_HANDLE);
  console_colours(STD_ERROR_HANDLE);
}

// A write to a pipe without a reader fails there already.
void ignore_broken_pipes() {}

// Windows has no file size signal.
void ignore_file_size_limit() {}

}  // namespace kelvara
