// The bytes the line scanner stops at, as one list for both its table and
// its sixteen-byte compare.
#pragma once

#include "platform/simd.h"

namespace kelvara {

// Bytes at which the search for a token's end must look: the terminators
// (NUL, blank, CR) and ':', ',', '(' and ')'. Every other byte belongs to the
// token whatever the state.
struct token_stop_bytes {
  static constexpr t_byte_range ranges[] = {{0, 0},     {' ', ' '}, {'\r', '\r'}, {':', ':'},
                                            {',', ','}, {'(', '('}, {')', ')'}};
};

}  // namespace kelvara
