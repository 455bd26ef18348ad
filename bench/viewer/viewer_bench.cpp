// Opening a large script in the viewer, from the end of the open dialog to
// the repainted window, and how promptly the window answers meanwhile (the
// colouring runs on a worker thread). One open per process, so that /usr/bin/time -v gives
// the peak memory of exactly that.
//   viewer_bench FILE [--no-log]   open FILE, with or without the trace log
//   viewer_bench --empty           the window alone, for the baseline
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>

#include "viewer/open.h"
#include "viewer/window.h"
#include "kelvara/load.h"

using namespace kelvara;

typedef std::chrono::steady_clock Clock;

static std::string bench_path;

// The dialog's answer, at once.
static int hand_in_path(std::string *path) {
  *path = bench_path;
  return 1;
}

static double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// CPU time of this thread: on a machine shared with other work it tells
// what the open costs apart from waiting for a core.
static double process_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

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
  double c0 = cpu_seconds();
  double p0 = process_cpu_seconds();
  Clock::time_point t0 = Clock::now();
  wnd_command(ID_OPEN);  // reads the script and starts the run on the worker
  Clock::time_point t1 = Clock::now();

  // The window's answers meanwhile: a timer every 10 ms, and how late each
  // tick comes (the time the event loop was not answering).
  QTimer tick;
  Clock::time_point last = Clock::now();
  double worst = 0, sum = 0;
  long ticks = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    Clock::time_point now = Clock::now();
    double late = seconds(last, now) - 0.010;
    if (late > worst) worst = late;
    sum += late > 0 ? late : 0;
    ticks++;
    last = now;
  });
  tick.start(10);
  Clock::time_point t2;
  // Waits for events as the window's own loop does: processEvents with a
  // time limit ignores WaitForMoreEvents and would spin, taking a core from
  // the worker and counting as window thread CPU.
  while (w->colouring()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  t2 = Clock::now();
  w->repaint();  // the window and the view, painted now
  QApplication::processEvents();
  Clock::time_point t3 = Clock::now();
  tick.stop();
  double worst_at_end = std::max(worst, seconds(t2, t3));
  double c3 = cpu_seconds();
  double p3 = process_cpu_seconds();

  std::printf("%zu bytes, trace log %s\n", size, with_log ? "on" : "off");
  std::printf("  whole open (dialog end to repainted window) %.3f s (window thread CPU %.3f s)\n",
              seconds(t0, t3), c3 - c0);
  std::printf("    CPU of all threads (the worker's run included) %.3f s\n", p3 - p0);
  std::printf("    reading and normalising (measured apart)  %.3f s\n", seconds(r0, r1));
  std::printf("    reading, starting the run                 %.3f s\n", seconds(t0, t1));
  std::printf("    colouring, until the view holds it        %.3f s\n", seconds(t1, t2));
  std::printf("    repaint                                   %.3f s\n", seconds(t2, t3));
  std::printf("  window answering: %ld ticks of 10 ms, longest wait %.0f ms, mean lateness %.1f ms\n", ticks,
              worst_at_end * 1000, ticks ? sum / ticks * 1000 : 0.0);
  std::printf("    (the open itself, before the loop runs, takes %.0f ms)\n", seconds(t0, t1) * 1000);
  delete w;
  return 0;
}
