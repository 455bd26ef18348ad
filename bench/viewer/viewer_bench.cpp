// Opening a large script in the viewer, from the end of the open dialog to
// the repainted window. One open per process, so that /usr/bin/time -v gives
// the peak memory of exactly that.
//   viewer_bench FILE [--no-log]   open FILE, with or without the trace log
//   viewer_bench --empty           the window alone, for the baseline
#include <QApplication>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>

#include "viewer/open.h"
#include "viewer/window.h"
#include "kelvara/load.h"

typedef std::chrono::steady_clock Clock;

static std::string bench_path;
static Clock::time_point pushed_from, pushed_to;

// The dialog's answer, at once.
static int hand_in_path(std::string *path) {
  *path = bench_path;
  return 1;
}

// The view's push, timed.
static void timed_show(t_richedit *re, void *view) {
  pushed_from = Clock::now();
  view_show(re, view);
  pushed_to = Clock::now();
}

static double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// CPU time of this thread: on a machine shared with other work it tells
// what the open costs apart from waiting for a core.
static double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  MainWindow *w = create_main_window();
  QApplication::processEvents();
  w->repaint();
  if (argc < 2 || std::strcmp(argv[1], "--empty") == 0) {
    std::printf("empty window\n");
    delete w;
    return 0;
  }
  bench_path = argv[1];
  bool with_log = !(argc > 2 && std::strcmp(argv[2], "--no-log") == 0);
  if (!with_log) main_window->log_name = nullptr;

  // Reading alone, for the breakdown (the file is in the page cache after it).
  Clock::time_point r0 = Clock::now();
  std::string text;
  if (load_script(bench_path.c_str(), &text) != LOAD_OK) {
    std::fprintf(stderr, "viewer_bench: %s: cannot read\n", bench_path.c_str());
    return 2;
  }
  Clock::time_point r1 = Clock::now();
  std::size_t size = text.size();
  std::string().swap(text);

  choose_file = hand_in_path;
  w->control.on_redraw = timed_show;
  double c0 = cpu_seconds();
  Clock::time_point t0 = Clock::now();
  wnd_command(ID_OPEN);
  Clock::time_point t1 = Clock::now();
  w->repaint();  // the window and the view, painted now
  QApplication::processEvents();
  Clock::time_point t2 = Clock::now();
  double c2 = cpu_seconds();

  std::printf("%zu bytes, trace log %s\n", size, with_log ? "on" : "off");
  std::printf("  whole open (dialog end to repainted window) %.3f s (CPU %.3f s)\n", seconds(t0, t2),
              c2 - c0);
  std::printf("    reading and normalising (measured apart)  %.3f s\n", seconds(r0, r1));
  std::printf("    reading, colouring, path                  %.3f s\n", seconds(t0, pushed_from));
  std::printf("    pushing the model into the view           %.3f s\n", seconds(pushed_from, pushed_to));
  std::printf("    repaint                                   %.3f s\n", seconds(t1, t2));
  delete w;
  return 0;
}
