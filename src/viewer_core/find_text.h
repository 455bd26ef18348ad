// Searching a view's text for a word, for a viewer that holds its text as
// wide characters: match case or not, whole words or not, forwards and
// backwards with going round the end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvara {

// Search options, and what a step found.
enum { FIND_CASE = 1, FIND_WORD = 2 };
enum { FIND_NONE = 0, FIND_FOUND = 1, FIND_WRAPPED = 2 };

// Whether c is part of a word: letters, digits, '_' and every character
// past ASCII.
bool word_char(wchar_t c);

// Every match of word in text, as starts, in order; none for an empty word.
std::vector<std::size_t> find_all(const std::wstring &text, const std::wstring &word, int options);

// The next match after position from (forward: starting at from) or the
// last one that ends at or before from, going round the end of the text
// when there is none on that side: FIND_FOUND or FIND_WRAPPED with its
// start in *at, FIND_NONE when there is none.
int find_next(const std::wstring &text, const std::wstring &word, int options, std::size_t from, int forward,
              std::size_t *at);

}  // namespace kelvara
