// Stands in for kelvara.exe in the installer's tests while the build has no
// viewer: a program that, started by the Start menu entry or a script's
// Open verb, stays running for a minute so that the test sees it and its
// command line. A program of the GUI subsystem, as the viewer is: started
// by the shell, it gets no console. It does nothing else.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Sleep(60000);
  return 0;
}
