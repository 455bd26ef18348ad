// Reading the control's bytes as characters.
#include <gtest/gtest.h>

#include <string>

#include "kelvara/textcodec.h"

namespace {

TEST(TextCodec, Utf8Check) {
  struct { std::string bytes; int utf8; } rows[] = {
      {"plain ascii text, longer than eight bytes", 1},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 1},
      {"\xF4\x8F\xBF\xBF", 1},                // U+10FFFF, the last code point
      {"0123456789\xC3\xA9", 1},              // after an eight-byte ASCII block
      {"0123456789\xC3", 0},                  // cut short at the end
      {"caf\xE9", 0},                         // a lone Windows-1252 letter
      {"\xC0\xAF", 0},                        // overlong '/'
      {"\xE0\x80\xAF", 0},                    // overlong, three bytes
      {"\xED\xA0\x80", 0},                    // a surrogate
      {"\xF4\x90\x80\x80", 0},                // above U+10FFFF
      {"\x80 stray continuation", 0},
      {"\xE2\x82 5", 0},                      // continuation missing
      {"abcdefgh\xC3\xA9zz\x80", 0},          // stray continuation after the fast path
  };
  for (auto &r : rows) EXPECT_EQ(is_utf8(r.bytes.data(), r.bytes.size()), r.utf8) << r.bytes;
}

TEST(TextCodec, Windows1252AsUtf8) {
  std::string out;
  for (unsigned char c : std::string("a\x80\x81\x9F\xA0\xE9\xFF")) {
    char b[4];
    int n = utf8_put(b, cp1252_char(c));
    EXPECT_EQ(n, utf8_len(cp1252_char(c)));
    out.append(b, (std::size_t)n);
  }
  EXPECT_EQ(out, "a\xE2\x82\xAC\xC2\x81\xC5\xB8\xC2\xA0\xC3\xA9\xC3\xBF");
  char b[4];
  EXPECT_EQ(std::string(b, (std::size_t)utf8_put(b, 0x1F600)), "\xF0\x9F\x98\x80");
}

}  // namespace
