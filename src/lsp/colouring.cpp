#include "lsp/colouring.h"

#include "kelvara/categories.h"
#include "kelvara/colouring.h"
#include "kelvara/load.h"
#include "kelvara/richedit.h"
#include "kelvara/run.h"
#include "kelvara/textcodec.h"
#include "kelvara/version.h"

namespace kelvara {

std::string loaded_text(const std::string &bytes, std::size_t *skipped) {
  *skipped = byte_order_mark_length(bytes.data(), bytes.size());
  return script_text(bytes.data(), bytes.size());
}

namespace {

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
  t_colour_run run;
  run.control = &re;
  run.brace_hook = on_brace;
  run.brace_ctx = out;
  if (stop) {
    run.line_hook = on_line;
    run.line_ctx = const_cast<std::atomic<bool> *>(stop);
  }
  // A category for each byte coloured; the shown text is the bytes before
  // the first NUL, whose categories are the ones kept.
  out->category.resize(script->size());
  colour_script(&run, script->data(), (int)script->size(), out->category.data());
  if (run_stopped(&run)) return false;
  out->category.resize(re.text.size());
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
