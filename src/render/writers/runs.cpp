/*
 * Writes one line per run of equal format: start, end, text colour, background and effect letters,
 * parted by spaces.
 */
#include <charconv>
#include <cstdio>

#include "kelvara/colours.h"
#include "kelvara/runs.h"
#include "render/render.h"
#include "render/writers/outbuf.h"

static void put_int(t_outbuf &o, int v) {
  // Sixteen bytes hold any 32-bit int, at most 11 characters with its sign.
  char b[16];
  o.put(b, (std::size_t)(std::to_chars(b, b + sizeof b, v).ptr - b));
}

void write_runs(const t_richedit *re, std::FILE *out) {
  t_outbuf o(out);
  t_run r;
  // Each search starts at the last run's end.
  for (int pos = 0; richedit_next_run(re, pos, &r); pos = r.end) {
    put_int(o, r.start);
    o.put(' ');
    put_int(o, r.end);
    o.put(' ');
    o.put(colour_hex(r.format.text));
    o.put(' ');
    o.put(colour_hex(r.format.back));
    o.put(' ');
    // Bold with underline gives "bu"; no effects give "0", so the field is not left empty.
    if (r.format.effects == 0) o.put('0');
    if (r.format.effects & FX_BOLD) o.put('b');
    if (r.format.effects & FX_ITALIC) o.put('i');
    if (r.format.effects & FX_UNDERLINE) o.put('u');
    if (r.format.effects & FX_STRIKEOUT) o.put('s');
    o.put('\n');
  }
}
