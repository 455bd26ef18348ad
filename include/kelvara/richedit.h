// Our own model of the rich edit control that shows and colours a script.
// It holds the text one position per byte, a default character format, and
// per position a text colour, a background colour and four effects. Its
// operations are named after the control messages they stand in for.
//
// Formats are kept once each in a table of at most FORMAT_SLOTS entries, and
// a position holds one byte: the index of its format. The engine's tables
// give a few dozen formats at most.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelvara/colours.h"

namespace kelvara {

// Character format record, 84 bytes with 8-bit characters. Only the fields
// named by dwMask are read.
typedef struct s_charformat2 {
  std::uint32_t cbSize;
  std::uint32_t dwMask;
  std::uint32_t dwEffects;
  std::int32_t yHeight;  // twips
  std::int32_t yOffset;
  COLORREF crTextColor;
  std::uint8_t bCharSet;
  std::uint8_t bPitchAndFamily;
  char szFaceName[32];
  std::uint16_t wWeight;
  std::int16_t sSpacing;
  COLORREF crBackColor;
  std::uint32_t lcid;
  std::uint32_t dwReserved;
  std::int16_t sStyle;
  std::uint16_t wKerning;
  std::uint8_t bUnderlineType;
  std::uint8_t bAnimation;
  std::uint8_t bRevAuthor;
  std::uint8_t bReserved1;
} CHARFORMAT2;
static_assert(sizeof(CHARFORMAT2) == 84, "the format record is 84 bytes");

// dwMask bits.
enum : std::uint32_t {
  CFM_BOLD = 0x00000001,
  CFM_ITALIC = 0x00000002,
  CFM_UNDERLINE = 0x00000004,
  CFM_STRIKEOUT = 0x00000008,
  CFM_WEIGHT = 0x00400000,
  CFM_BACKCOLOR = 0x04000000,
  CFM_FACE = 0x20000000,
  CFM_COLOR = 0x40000000,
  CFM_SIZE = 0x80000000,
};
// dwEffects bits.
enum : std::uint32_t {
  CFE_BOLD = 0x00000001,
  CFE_ITALIC = 0x00000002,
  CFE_UNDERLINE = 0x00000004,
  CFE_STRIKEOUT = 0x00000008,
  CFE_AUTOBACKCOLOR = 0x04000000,
  CFE_AUTOCOLOR = 0x40000000,
};
// Scope of em_setcharformat.
enum { SCF_DEFAULT = 0, SCF_SELECTION = 1 };

// Effects of one position, as kept in t_format.effects.
enum { FX_BOLD = 1, FX_ITALIC = 2, FX_UNDERLINE = 4, FX_STRIKEOUT = 8 };

// One distinct character format in use.
typedef struct s_format {
  COLORREF text;
  COLORREF back;
  std::uint8_t effects;  // FX_* bits
} t_format;

inline bool operator==(const t_format &a, const t_format &b) {
  return a.text == b.text && a.back == b.back && a.effects == b.effects;
}

// Distinct formats a text can hold; a request for one more is refused.
enum { FORMAT_SLOTS = 256 };
// Names a caller may give to format records it paints with often
// (em_setcharformat_named).
enum { FORMAT_NAMES = 32 };

// The merges that em_setcharformat remembers, the control's own.
struct s_merge_cache;
struct s_merge_cache_free {
  void operator()(struct s_merge_cache *cache) const;
};

typedef struct s_richedit t_richedit;
// Called when redrawing is switched back on: the view shows the model.
typedef void (*t_redraw_hook)(t_richedit *re, void *arg);

struct s_richedit {
  std::string text;               // the shown text: the bytes before the first NUL
  std::vector<std::uint8_t> fmt;  // per position, an index into formats
  // Distinct formats; [0] is the unpainted default. Room for FORMAT_SLOTS is
  // made by richedit_init, so entries never move and a reader on another
  // thread may read an entry while a run adds others.
  std::vector<t_format> formats;
  int sel_min = 0;
  int sel_max = 0;
  int redraw = 1;
  std::string face = "";  // default character format
  int height = 0;         // twips
  int weight = 0;
  // How the text's bytes read as characters when shown: an encoding chosen
  // by name (owned elsewhere), or null for UTF-8 where well formed and
  // Windows-1252 elsewhere.
  struct s_charset *charset = nullptr;
  t_redraw_hook on_redraw = nullptr;
  void *on_redraw_arg = nullptr;
  // Merges made by em_setcharformat, remembered for the next spans: a run
  // paints span after span with the same few formats. Made by
  // richedit_init.
  std::unique_ptr<struct s_merge_cache, s_merge_cache_free> merges;
  // Requests to paint that were refused since the text was set because the
  // table of formats was full (the positions kept their format).
  long refused = 0;
};

void richedit_init(t_richedit *re);
// WM_SETREDRAW: while off nothing is shown; switching it on calls on_redraw.
void wm_setredraw(t_richedit *re, int on);
// WM_SETTEXT / SetWindowText: takes the text up to its first NUL, every
// position in the default format, the selection at 0.
void wm_settext(t_richedit *re, const char *text);
// WM_SETTEXT for a text its owner gives away, which saves a copy of a large
// script: when it holds no NUL the control keeps its buffer and *text is
// left empty (returns 1); otherwise the control copies the part before the
// first NUL as wm_settext does and *text is unchanged (returns 0).
int wm_settext_take(t_richedit *re, std::string *text);
// Makes room for the formats of a text of n positions, so that setting such
// a text finds its memory in place: fresh memory is slow to touch the first
// time, and a caller can have this done on another thread (while it reads
// the text, before anything else uses the control). The text and formats
// shown do not change.
void richedit_reserve(t_richedit *re, std::size_t n);
// A selection's ends as the control takes them in a text of n positions:
// -1 as max means its end, both ends are clamped to [0, n], and swapped when
// min comes after max.
inline void clamp_selection(int n, int *min, int *max) {
  if (*max == -1) *max = n;
  *min = std::clamp(*min, 0, n);
  *max = std::clamp(*max, 0, n);
  if (*min > *max) std::swap(*min, *max);
}
// EM_SETSEL: the selection becomes [min, max) clamped to the text
// (clamp_selection).
void em_setsel(t_richedit *re, int min, int max);
// EM_SETCHARFORMAT: SCF_DEFAULT sets face, size and weight; SCF_SELECTION
// sets colours and effects of the selected positions as dwMask allows.
// Returns 1 when the record was taken, 0 when its cbSize is wrong or when a
// selected position would need a format the full table has no room for
// (counted in refused; the positions before it are painted).
int em_setcharformat(t_richedit *re, int scope, const CHARFORMAT2 *cf);
// em_setcharformat(re, SCF_SELECTION, cf) for a record that the caller
// names (0 <= name < FORMAT_NAMES): a name must stand for one content of
// the record for as long as the control's table of formats lasts (until
// the text is set again). The merges made under a name are remembered by
// name, so a run that paints span after span with a few records finds each
// with one look-up.
int em_setcharformat_named(t_richedit *re, const CHARFORMAT2 *cf, int name);

// Adds to the table the format that an unpainted position takes under cf,
// as em_setcharformat would; returns its index, or -1 when the table is full
// or cf's cbSize is wrong. Positions are not touched.
int richedit_add_format(t_richedit *re, const CHARFORMAT2 *cf);

// The format shown at position pos (0 <= pos < text size).
inline const t_format &richedit_format_at(const t_richedit *re, int pos) {
  return re->formats[re->fmt[(std::size_t)pos]];
}

}  // namespace kelvara
