// Each byte class is one list of ranges from which both its table and its
// sixteen-byte compare are made: the two forms must agree on all 256 byte
// values, in every lane of a load.
#include <gtest/gtest.h>

#include "engine/byte_classes.h"
#include "writers/byte_classes.h"
#include "platform/simd.h"

using namespace kelvara;

namespace {

// Ranges that the stop sets do not use yet: one across the signed boundary
// 0x7F/0x80, one inside the high half, and the outside form of a range
// that starts at 0.
struct probe_ranges {
  static constexpr t_byte_range ranges[] = {{0x70, 0x90}, {0xA0, 0xFE}};
};
struct probe_outside {
  static constexpr t_byte_range ranges[] = {{0x00, 0x40}, {0xFF, 0xFF}};
  static constexpr bool outside = true;
};

template <class Class>
void expect_forms_agree(const char *name) {
  SCOPED_TRACE(name);
  const auto &table = byte_class_table<Class>;
  for (int c = 0; c < 256; c++) ASSERT_EQ(table[(std::size_t)c], in_byte_class<Class>((unsigned char)c)) << c;
  // Sixteen consecutive values per load, from every start: each value comes
  // in each lane once.
  for (int start = 0; start < 256; start++) {
    unsigned char b[16];
    for (int k = 0; k < 16; k++) b[k] = (unsigned char)(start + k);
    const unsigned bits = v16_bits(v16_in_class<Class>(v16_load(b)));
    for (int k = 0; k < 16; k++) ASSERT_EQ((bits >> k) & 1u, (unsigned)table[b[k]]) << "byte " << (int)b[k];
  }
}

TEST(ByteClasses, TableAndSixteenByteCompareAgreeOnEveryByte) {
  expect_forms_agree<token_stop_bytes>("token_stop_bytes");
  expect_forms_agree<html_stops_utf8>("html_stops_utf8");
  expect_forms_agree<html_stops_cp1252>("html_stops_cp1252");
  expect_forms_agree<ansi_stops>("ansi_stops");
  expect_forms_agree<rtf_stops>("rtf_stops");
  expect_forms_agree<bbcode_stops>("bbcode_stops");
  expect_forms_agree<latex_stops>("latex_stops");
  expect_forms_agree<probe_ranges>("probe_ranges");
  expect_forms_agree<probe_outside>("probe_outside");
}

// What each stop set holds, at its edges.
TEST(ByteClasses, StopSetsHoldTheBytesTheirWritersEscape) {
  struct row {
    const char *bytes;
    std::size_t n;
    bool token, html_utf8, html_cp1252, ansi, rtf;
  };
  // One row per line.
  // clang-format off
  const row rows[] = {
      {"\0", 1, true, true, true, true, true},
      {" ", 1, true, false, false, false, false},
      {"\r", 1, true, true, true, true, true},
      {":,()", 4, true, false, false, false, false},
      {"\t", 1, false, false, false, false, true},
      {"\n", 1, false, true, true, true, true},
      {"<>&", 3, false, true, true, false, false},
      {"\\{}", 3, false, false, false, false, true},
      {"\x1B\x1F\x01", 3, false, true, true, true, true},
      {"az~|!", 5, false, false, false, false, false},
      {"\x7F\xC2", 2, false, true, true, true, true},
      {"\x80\xC3\xFF", 3, false, false, true, true, true},
  };
  // clang-format on
  for (const row &r : rows) {
    for (std::size_t k = 0; k < r.n; k++) {
      const unsigned char c = (unsigned char)r.bytes[k];
      SCOPED_TRACE(testing::Message() << "byte " << (int)c);
      EXPECT_EQ(byte_class_table<token_stop_bytes>[c], r.token);
      EXPECT_EQ(byte_class_table<html_stops_utf8>[c], r.html_utf8);
      EXPECT_EQ(byte_class_table<html_stops_cp1252>[c], r.html_cp1252);
      EXPECT_EQ(byte_class_table<ansi_stops>[c], r.ansi);
      EXPECT_EQ(byte_class_table<rtf_stops>[c], r.rtf);
    }
  }
}

}  // namespace
