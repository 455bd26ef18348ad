// Reading the control's bytes as characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelvara/richedit.h"
#include "kelvara/textcodec.h"
#include "writers/writers.h"

using namespace kelvara;

namespace {

TEST(TextCodec, Utf8Check) {
  struct {
    std::string bytes;
    int utf8;
  } rows[] = {
      {"plain ascii text, longer than eight bytes", 1},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 1},
      {"\xF4\x8F\xBF\xBF", 1},    // U+10FFFF, the last code point
      {"0123456789\xC3\xA9", 1},  // after an eight-byte ASCII block
      {"0123456789\xC3", 0},      // cut short at the end
      {"caf\xE9", 0},             // a lone Windows-1252 letter
      {"\xC0\xAF", 0},            // overlong '/'
      {"\xE0\x80\xAF", 0},        // overlong, three bytes
      {"\xED\xA0\x80", 0},        // a surrogate
      {"\xF4\x90\x80\x80", 0},    // above U+10FFFF
      {"\x80 stray continuation", 0},
      {"\xE2\x82 5", 0},              // continuation missing
      {"abcdefgh\xC3\xA9zz\x80", 0},  // stray continuation after the fast path
  };
  for (auto &r : rows) EXPECT_EQ(is_utf8(r.bytes.data(), r.bytes.size()), r.utf8) << r.bytes;

  // One byte that is not ASCII at each place of a longer ASCII text: found
  // whether it falls in a 32-byte block, an eight-byte one or the tail.
  for (std::size_t at = 0; at < 71; at++) {
    std::string text(71, 'a');
    text[at] = '\x80';
    EXPECT_EQ(is_utf8(text.data(), text.size()), 0) << "stray byte at " << at;
    text.replace(at, 1, "\xC3\xA9");
    EXPECT_EQ(is_utf8(text.data(), text.size()), 1) << "letter at " << at;
  }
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

// The characters of the text between the tags of an HTML fragment (the
// fixtures hold no character that HTML escapes).
std::string fragment_text(const std::string &html) {
  std::string s;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<')
      in_tag = true;
    else if (c == '>')
      in_tag = false;
    else if (!in_tag)
      s += c;
  }
  return s;
}

// What the control's text reads as, through the decoder and through the
// renderer's writers (an unpainted control: the shown text ends at a NUL).
TEST(TextCodec, EachUtf8SequenceAsUtf8AndEveryOtherByteAsWindows1252) {
  struct {
    const char *what;
    std::string bytes, read;
  } rows[] = {
      {"valid UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"one stray byte in UTF-8", "caf\xC3\xA9 \x80 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x82\xAC"},
      {"pure Windows-1252", "caf\xE9 co\xFBte \x80 \x93q\x94",
       "caf\xC3\xA9 co\xC3\xBBte \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"Windows-1252 bytes that form UTF-8", "\xC3\xA9t\xE9", "\xC3\xA9t\xC3\xA9"},
      {"a byte order mark",
       "\xEF\xBB\xBF"
       "alias",
       "\xEF\xBB\xBF"
       "alias"},
      {"a sequence cut short", "caf\xC3 \xE2\x82", "caf\xC3\x83 \xC3\xA2\xE2\x80\x9A"},
      {"a sequence cut by a NUL", std::string("caf\xC3\0\xA9", 6), "caf\xC3\x83"},
      {"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80",
       "\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    t_richedit re;
    richedit_init(&re);
    std::string text = r.bytes;
    wm_settext_take(&re, &text);
    std::string read;
    decode_text(nullptr, re.text.data(), re.text.size(), &read);
    EXPECT_EQ(read, r.read);
    char *buf = nullptr;
    std::size_t n = 0;
    std::FILE *out = open_memstream(&buf, &n);
    t_doc_opts fragment;
    fragment.fragment = true;
    write_html(&re, &fragment, out);
    std::fclose(out);
    EXPECT_EQ(fragment_text(std::string(buf, n)), r.read + "\n");
    std::free(buf);
  }
}

// A chosen encoding: each character with its bytes; a byte it cannot read
// is one U+FFFD; encodings that do not read ASCII as ASCII are refused.
TEST(TextCodec, ChosenEncodingThroughIconv) {
  std::string why;
  t_charset *greek = charset_open("ISO-8859-7", &why);
  ASSERT_NE(greek, nullptr) << why;
  std::string read;
  decode_text(greek, "\xE1\xE2 a", 4, &read);
  EXPECT_EQ(read, "\xCE\xB1\xCE\xB2 a");
  charset_close(greek);

  t_charset *euc = charset_open("EUC-JP", &why);
  ASSERT_NE(euc, nullptr) << why;
  std::uint32_t cp = 0;
  const unsigned char kanji[] = {0xB0, 0xA1, 'x'};  // U+4E9C, then 'x'
  EXPECT_EQ(read_char(euc, kanji, 3, &cp), 2u);
  EXPECT_EQ(cp, 0x4E9Cu);
  const unsigned char cut[] = {0xB0};
  EXPECT_EQ(read_char(euc, cut, 1, &cp), 1u);
  EXPECT_EQ(cp, 0xFFFDu);
  charset_close(euc);

  EXPECT_EQ(charset_open("UTF-16", &why), nullptr);
  EXPECT_EQ(why, "the encoding does not read ASCII as ASCII");
  EXPECT_EQ(charset_open("NO-SUCH-ENCODING", &why), nullptr);
  EXPECT_EQ(why, "unknown encoding");
}

}  // namespace
