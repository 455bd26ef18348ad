// The renderer's document writers, one per output kind: HTML, ANSI
// terminal colours and RTF.
// Each shows the control's text with the colours and effects it holds, one
// run of output per maximal run of characters in equal format.
//
// Text: each well-formed UTF-8 sequence is read as UTF-8 and every other
// byte as one Windows-1252 character; a character takes the format of its
// first byte. CR LF, a lone CR and a lone LF each give one line
// break. The shown text is what the control holds: the bytes before the
// first NUL.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kelvara/richedit.h"

// A colouring run that a writer follows from another thread, writing the
// text as the run leaves it: positions before `coloured` hold their final
// formats and bytes, and `ended` is set once the run is over (a writer
// given an ended run writes it all at once). What the writer needs to know
// of the whole text is found before the run begins.
typedef struct s_follow {
  std::atomic<std::size_t> coloured{0};
  std::atomic<bool> ended{false};
  bool utf8 = false;        // the shown text is valid UTF-8
  std::size_t formats = 0;  // formats in the control's table before the run
  // Bytes the writer waits for before it walks on (tests make it small).
  std::size_t piece_bytes = std::size_t(64) << 10;
} t_follow;

// A standalone HTML5 page; title names the script in its <title>. With
// fragment set, only the <pre> block. The page's style sheet defines a
// class for each format in the control's table (with a run to follow: in
// the table before the run); a run in a format it does not define carries
// its format inline.
void write_html(const t_richedit *re, const char *title, bool fragment, std::FILE *out,
                const t_follow *follow = nullptr);

// UTF-8 text with 24-bit colour escape sequences (SGR 38;2 and 48;2).
// Control characters are shown as their Unicode pictures, so that a script
// can send no command to the terminal.
void write_ansi(const t_richedit *re, std::FILE *out, const t_follow *follow = nullptr);

// An RTF document in code page 1252 with a colour table.
void write_rtf(const t_richedit *re, std::FILE *out);
