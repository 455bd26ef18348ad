// Colours a script with the installed library and prints its final colours
// as one line per run of equal format, "START END TEXT BACKGROUND FX", as
// kelvara-render --format runs does, then how many spans each category
// painted.
#include <kelvara/kelvara.h>

#include <cstdio>
#include <string>

static void count_category(void *ctx, int, int, int category) { static_cast<long *>(ctx)[category]++; }

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvara-consumer SCRIPT\n");
    return 1;
  }
  std::string text;
  if (kelvara::t_load_result rc = kelvara::load_script(argv[1], &text); rc != kelvara::LOAD_OK) {
    const std::string why = rc == kelvara::LOAD_READ_ERROR ? "cannot read it" : kelvara::load_error_text(rc);
    std::fprintf(stderr, "kelvara-consumer: %s: %s\n", argv[1], why.c_str());
    return 2;
  }

  kelvara::t_richedit re;
  kelvara::richedit_init(&re);
  kelvara::wm_settext(&re, text.c_str());
  long spans[kelvara::CAT_COUNT] = {};
  kelvara::t_colour_run run;
  run.control = &re;
  run.category_hook = count_category;
  run.category_ctx = spans;
  kelvara::colour_run(&run, text.data(), (int)text.size());

  for (const kelvara::t_run &r : kelvara::richedit_runs(&re)) {
    std::string fx;
    if (r.format.effects & kelvara::FX_BOLD) fx += 'b';
    if (r.format.effects & kelvara::FX_ITALIC) fx += 'i';
    if (r.format.effects & kelvara::FX_UNDERLINE) fx += 'u';
    if (r.format.effects & kelvara::FX_STRIKEOUT) fx += 's';
    if (fx.empty()) fx = "0";
    std::printf("%d %d %s %s %s\n", r.start, r.end, kelvara::colour_hex(r.format.text).c_str(),
                kelvara::colour_hex(r.format.back).c_str(), fx.c_str());
  }
  std::fprintf(stderr, "kelvara %s:", KELVARA_VERSION);
  for (int cat = 0; cat < kelvara::CAT_COUNT; cat++) std::fprintf(stderr, " %ld", spans[cat]);
  std::fprintf(stderr, "\n");
  return 0;
}
