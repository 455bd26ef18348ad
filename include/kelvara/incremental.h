// Incremental colouring: a script's text and the category of each of its
// bytes, kept up to date across edits. An edit recolours from a line start
// before it, where the run's record was kept, until a line start after it
// where the record is what it was before the edit; the categories of the
// rest are moved with the text, not recomputed. They are always the ones a
// full run gives for the same text.
//
//   using namespace kelvara;
//   t_incremental *inc = incremental_new(0);
//   incremental_set_text(inc, text.data(), (int)text.size());
//   t_recoloured r;
//   incremental_edit(inc, offset, removed, "x", 1, &r);   // categories in [r.start, r.end) are new
//   const unsigned char *cat = incremental_categories(inc);
//   incremental_free(inc);
#pragma once

#include "kelvara/categories.h"

namespace kelvara {

// A byte that no category painted last (unpainted, or painted in the
// default colours) in incremental_categories.
inline constexpr unsigned char CAT_NONE = 0xFF;

// The incremental colouring of one text; opaque. Several on separate
// threads share nothing.
struct s_incremental;
typedef struct s_incremental t_incremental;

// What an edit recoloured, in positions of the text after it: the
// categories of bytes before start are the ones before the edit; those from
// end on are the ones before the edit of the same bytes, moved by the
// edit's change of length.
typedef struct s_recoloured {
  int start;
  int end;
} t_recoloured;

// Makes one with an empty text. every: the record is kept at every
// `every`th line start (1: each line); 0 chooses by the size of each text
// set (each line below 64 KiB, every 8th above). Null when out of memory.
t_incremental *incremental_new(int every);
void incremental_free(t_incremental *inc);

// Sets the text to text[0, len) (any bytes; line ends as a loader leaves
// them) and colours it whole, as colour_run does but without a control or a
// trace log. Returns 0, or -1 with nothing changed when text is null and
// len is not 0, len is negative or passes LOAD_MAX, or memory runs out.
int incremental_set_text(t_incremental *inc, const char *text, int len);

// Replaces the text's bytes [offset, offset + removed) with
// inserted[0, inserted_len) and recolours what the edit changes; *changed
// (when not null) tells what was recoloured. Returns 0, or -1 with nothing
// changed when the range is not inside the text, inserted is null and
// inserted_len is not 0, or the text would pass LOAD_MAX; -1 when memory
// runs out, and the text is then empty.
int incremental_edit(t_incremental *inc, int offset, int removed, const char *inserted, int inserted_len,
                     t_recoloured *changed);

// The text (with a NUL after its last byte), its length, and per byte the
// CAT_* index of the span that painted it last, or CAT_NONE. Valid until
// the next call that changes inc.
const char *incremental_text(const t_incremental *inc);
int incremental_length(const t_incremental *inc);
const unsigned char *incremental_categories(const t_incremental *inc);

// A brace token ("{" or "}") that the outermost scan counted: its byte
// offset and the brace depth after it (below zero after a "}" that closes
// nothing), as a whole run's brace hook tells them.
typedef struct s_counted_brace {
  int pos;
  int depth;
} t_counted_brace;

// The braces counted in the text, in the order of the text; *count tells
// how many. Valid until the next call that changes inc.
const t_counted_brace *incremental_braces(const t_incremental *inc, int *count);

// How many line starts keep the record now (for measuring memory).
int incremental_checkpoints(const t_incremental *inc);

}  // namespace kelvara
