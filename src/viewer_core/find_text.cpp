/*
 * Finds a word by trying candidate starts with matches_at, which holds the rules for case and
 * whole words, so that find_all and find_next agree on what matches. Both turn away an empty word
 * before that test, which needs this because it reads the word's first and last characters.
 */
#include "viewer_core/find_text.h"

namespace kelvara {

bool word_char(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' || c >= 0x80;
}

// The lower case of c for the scripts' alphabets (Latin, Greek, Cyrillic);
// others are their own.
static wchar_t folded(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? (wchar_t)(c + 32) : c;
  // In these ranges a capital lies 32 below its small letter, as U+0410 and U+0430 do. U+00D7 is
  // the multiplication sign and U+03A2 is unassigned, so both stay as they are.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return (wchar_t)(c + 32);
  if (c >= 0x400 && c <= 0x40F) return (wchar_t)(c + 80);
  return c;
}

static bool matches_at(const std::wstring &text, const std::wstring &word, int options, std::size_t p) {
  if (p + word.size() > text.size()) return false;
  for (std::size_t k = 0; k < word.size(); k++) {
    wchar_t a = text[p + k], b = word[k];
    if (a != b && ((options & FIND_CASE) || folded(a) != folded(b))) return false;
  }
  // A side is checked only where the word's own edge is a word character: "$me" matches inside
  // "a$me", but "me" does not match inside "name".
  if (options & FIND_WORD) {
    if (p > 0 && word_char(text[p - 1]) && word_char(word.front())) return false;
    std::size_t e = p + word.size();
    if (e < text.size() && word_char(text[e]) && word_char(word.back())) return false;
  }
  return true;
}

std::vector<std::size_t> find_all(const std::wstring &text, const std::wstring &word, int options) {
  std::vector<std::size_t> at;
  if (word.empty() || word.size() > text.size()) return at;
  for (std::size_t p = 0; p + word.size() <= text.size();) {
    if (matches_at(text, word, options, p)) {
      at.push_back(p);
      // Matches never overlap: "aa" in "aaaa" gives 0 and 2.
      p += word.size();
    } else {
      p++;
    }
  }
  return at;
}

int find_next(const std::wstring &text, const std::wstring &word, int options, std::size_t from, int forward,
              std::size_t *at) {
  if (word.empty() || word.size() > text.size()) return FIND_NONE;
  const std::size_t last = text.size() - word.size();  // the last start a match may have
  if (from > text.size()) from = text.size();
  if (forward) {
    for (std::size_t p = from; p <= last; p++)
      if (matches_at(text, word, options, p)) return *at = p, FIND_FOUND;
    for (std::size_t p = 0; p < from && p <= last; p++)
      if (matches_at(text, word, options, p)) return *at = p, FIND_WRAPPED;
  } else {
    // The test comes before the decrement, so the unsigned p can reach 0 and stop. With from 5 and
    // a word of 2, the first start tried is 3.
    for (std::size_t p = from < word.size() ? 0 : from - word.size() + 1; p-- > 0;)
      if (matches_at(text, word, options, p)) return *at = p, FIND_FOUND;
    for (std::size_t p = last + 1; p-- > 0;)
      if (matches_at(text, word, options, p)) return *at = p, FIND_WRAPPED;
  }
  return FIND_NONE;
}

}  // namespace kelvara
