// The compiled-in tables of the script lexicon: the colour categories with
// their colours and style bits (kelvara/categories.h), and the keyword list.
#pragma once

#include "kelvara/categories.h"

namespace kelvara {

enum { KEY_WORD_COUNT = 10 };
// In the header, so that a test against every keyword compiles to a few
// compares of constants. Not inline: a constant of each file that uses it
// (internal linkage), with no shared COMDAT section that the link-time
// optimiser may fold away in one file while still naming it, which the
// PE linker warns of ("no symbol for section").
constexpr const char *key_word[KEY_WORD_COUNT] = {
    "if", "elseif", "else", "while", "var", "return", "goto", "halt", "haltdef", "continue",
};

}  // namespace kelvara
