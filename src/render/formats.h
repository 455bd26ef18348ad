// The renderer's document formats: HTML, ANSI terminal colours and RTF.
// Each shows the control's text with the colours and effects it holds, one
// run of output per maximal run of characters in equal format.
//
// Text: when the shown text is valid UTF-8 it is read as UTF-8 and each
// character takes the format of its first byte; otherwise every byte is one
// Windows-1252 character. CR LF, a lone CR and a lone LF each give one line
// break. The shown text is what the control holds: the bytes before the
// first NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "output/richedit.h"

// A standalone HTML5 page; title names the script in its <title>. With
// fragment set, only the <pre> block.
void write_html(const t_richedit *re, const char *title, bool fragment, std::FILE *out);

// UTF-8 text with 24-bit colour escape sequences (SGR 38;2 and 48;2).
// Control characters are shown as their Unicode pictures, so that a script
// can send no command to the terminal.
void write_ansi(const t_richedit *re, std::FILE *out);

// An RTF document in code page 1252 with a colour table.
void write_rtf(const t_richedit *re, std::FILE *out);
