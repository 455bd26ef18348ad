#include "lsp/colouring.h"

#include <algorithm>

#include "kelvara/categories.h"
#include "kelvara/load.h"
#include "kelvara/richedit.h"
#include "kelvara/run.h"
#include "kelvara/textcodec.h"
#include "kelvara/version.h"

namespace kelvara {

static_assert(CAT_COUNT < NO_CATEGORY);

std::string loaded_text(const std::string &bytes, std::size_t *skipped) {
  *skipped = byte_order_mark_length(bytes.data(), bytes.size());
  return script_text(bytes.data(), bytes.size());
}

namespace {

// Follows the spans of a run. The category hook comes just before the span
// hook of the same span; spans in the default colours come without one. A
// span is written into the categories at the next span (or at the end),
// over the selection the control made of it, so that its bounds are
// clamped exactly as the control clamps them.
struct t_span_follower {
  t_richedit *re;
  t_colouring *out;
  int next_category = NO_CATEGORY;  // set by the category hook for the coming span
  int painted_category = NO_CATEGORY;
  bool painted = false;

  void settle() {
    if (!painted) return;
    std::uint8_t *c = out->category.data();
    std::fill(c + re->sel_min, c + re->sel_max, (std::uint8_t)painted_category);
    painted = false;
  }
};

void on_category(void *ctx, int, int, int category) { static_cast<t_span_follower *>(ctx)->next_category = category; }

void on_span(void *ctx, int, int) {
  t_span_follower *f = static_cast<t_span_follower *>(ctx);
  f->settle();
  f->painted_category = f->next_category;
  f->next_category = NO_CATEGORY;
  f->painted = true;
}

void on_brace(void *ctx, int pos, int depth) {
  t_colouring *out = static_cast<t_colouring *>(ctx);
  const bool open = depth > out->final_depth;
  out->braces.push_back({pos, depth, open});
  out->final_depth = depth;
}

// Ends the run at the line after the flag went up.
int on_line(void *ctx, int) {
  return static_cast<const std::atomic<bool> *>(ctx)->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

bool colour_bytes(std::string *bytes, t_colouring *out, t_stop_flag stop) {
  *out = t_colouring();
  t_richedit re;
  richedit_init(&re);
  wm_setredraw(&re, 0);
  // As the renderer sets it: the control shows the bytes before a NUL. The
  // bytes are lent to the control, not copied, and given back at the end.
  const bool lent = wm_settext_take(&re, bytes);
  struct t_give_back {
    bool lent;
    t_richedit *re;
    std::string *bytes;
    ~t_give_back() {
      if (lent) bytes->swap(re->text);
    }
  } give_back{lent, &re, bytes};
  std::string *script = lent ? &re.text : bytes;
  out->category.assign(re.text.size(), NO_CATEGORY);
  t_span_follower follower{&re, out};
  t_colour_run run;
  run.control = &re;
  run.category_hook = on_category;
  run.category_ctx = &follower;
  run.span_hook = on_span;
  run.span_ctx = &follower;
  run.brace_hook = on_brace;
  run.brace_ctx = out;
  if (stop) {
    run.line_hook = on_line;
    run.line_ctx = const_cast<std::atomic<bool> *>(stop);
  }
  colour_run(&run, script->data(), (int)script->size());
  if (run_stopped(&run)) return false;
  follower.settle();
  return true;
}

bool load_script_file(const std::string &path, std::string *bytes) {
  return load_script(path.c_str(), bytes) == LOAD_OK;
}

std::size_t shown_char(const char *s, std::size_t n, std::uint32_t *cp) {
  return read_char(nullptr, (const unsigned char *)s, n, cp);
}

const char *library_version() { return KELVARA_VERSION; }

}  // namespace kelvara
