// The compiled-in tables of the script lexicon: the colour categories with
// their colours and style bits (kelvara/categories.h), and the keyword list.
#pragma once

#include "kelvara/categories.h"

enum { KEY_WORD_COUNT = 10 };
extern const char *const key_word[KEY_WORD_COUNT];
