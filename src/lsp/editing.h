// An open document's edits: each change applied to its text and lines and,
// once it has been coloured, to its colouring, which is then recoloured
// incrementally (kelvara/incremental.h) from a line start before the
// change to where the colours meet the old ones again, instead of whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "kelvara/incremental.h"
#include "lsp/analysis.h"
#include "lsp/document.h"

namespace kelvara {

struct t_incremental_free {
  void operator()(t_incremental *inc) const { incremental_free(inc); }
};
typedef std::unique_ptr<t_incremental, t_incremental_free> t_incremental_ptr;

// The lines an edit touched, in lines of the text after it: lines from
// first on may have other text or colours than before; the last clean_tail
// lines are lines of the text before, with the same text and colours.
typedef struct s_line_change {
  std::size_t first;
  std::size_t clean_tail;
} t_line_change;

// An incremental colouring of a's coloured bytes (a made by analyse of an
// editor's text); null when memory runs out.
t_incremental_ptr start_incremental(const t_analysis &a);

// Replaces [from, to) of doc's text (byte offsets, from <= to <= its size)
// by what, and its lines. When a is not null (the colouring of doc as it
// was, inc its incremental colouring), brings a's colouring up to date
// through inc, and its comment lines from the lines changed; a's derived
// facts are then out of date. *changed tells the
// lines touched. Returns false when the colouring could not follow (memory
// ran out in inc, or the text passed the largest a run takes): a and inc
// are then of no use, and doc is edited all the same. Throws
// std::bad_alloc with doc as it was.
bool edit_document(t_document *doc, t_analysis *a, t_incremental *inc, std::size_t from, std::size_t to,
                   const std::string &what, t_line_change *changed);

}  // namespace kelvara
