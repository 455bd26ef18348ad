// A Windows program that holds a file open as an editor might: for reading,
// sharing reading only, so that no other process may write, rename or
// delete it meanwhile. Prints "held" once it has the file, then waits for
// its standard input to end.
//   hold_open.exe PATH
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 2) return 2;
  HANDLE h = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseHandle(h);
  return 0;
}
