// Sixteen bytes at a time: the few vector operations that the scanner, the
// control's painting, the loader and the writers use, and byte classes
// defined once as lists of ranges from which both the scalar table and the
// sixteen-byte compare are made.
//
// Each operation has three forms behind one name: SSE2 where the target
// has it, WebAssembly's 128-bit SIMD in the web module (built with
// -msimd128), and plain loops over sixteen bytes elsewhere (or when built
// with KELVARA_NO_SIMD, the CMake option KELVARA_SIMD=OFF, so that the
// plain form is built and tested too). The algorithms that use them have
// one form only. KELVARA_SSE2 and KELVARA_WASM_SIMD tell which form is
// compiled.
//
// Header-only, unlike the rest of src/platform: every operation is a few
// instructions inside the scanner's, the control's and the writers' loops,
// and must be inlined there; it makes no system call.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <iterator>
#include <cstring>
#include <utility>

#if defined(__SSE2__) && !defined(KELVARA_NO_SIMD)
#define KELVARA_SSE2 1
#define KELVARA_WASM_SIMD 0
#include <emmintrin.h>
#elif defined(__wasm_simd128__) && !defined(KELVARA_NO_SIMD)
#define KELVARA_SSE2 0
#define KELVARA_WASM_SIMD 1
#include <wasm_simd128.h>
#else
#define KELVARA_SSE2 0
#define KELVARA_WASM_SIMD 0
#endif

namespace kelvara {

// The bytes lo to hi, both included.
typedef struct s_byte_range {
  unsigned char lo;
  unsigned char hi;
} t_byte_range;

// A byte class is a type with a static constexpr array of ranges named
// `ranges`: the class holds the bytes in them, e.g.
//   struct crlf_bytes { static constexpr t_byte_range ranges[] = {{'\n', '\n'}, {'\r', '\r'}}; };
// or, when it also has `static constexpr bool outside = true`, every byte
// outside them (fewer ranges, fewer compares).
template <class Class>
constexpr bool byte_class_outside() {
  if constexpr (requires { Class::outside; })
    return Class::outside;
  else
    return false;
}

template <class Class>
constexpr bool in_byte_class(unsigned char c) {
  bool in_ranges = false;
  for (t_byte_range r : Class::ranges)
    if (c >= r.lo && c <= r.hi) in_ranges = true;
  return in_ranges != byte_class_outside<Class>();
}

// The bits set in a mask of v16_bits. std::popcount is the processor's
// instruction where the target has one; on an x86-64 target without it,
// a library call, slower than this arithmetic on sixteen bits.
static inline unsigned bits16_count(unsigned bits) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  bits = bits - ((bits >> 1) & 0x5555u);
  bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
  bits = (bits + (bits >> 4)) & 0x0F0Fu;
  return (bits + (bits >> 8)) & 0x1Fu;
#else
  return (unsigned)std::popcount(bits & 0xFFFFu);
#endif
}

// The class as a table of 256 entries, made at compile time.
template <class Class>
inline constexpr std::array<bool, 256> byte_class_table = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; c++) t[(std::size_t)c] = in_byte_class<Class>((unsigned char)c);
  return t;
}();

#if KELVARA_SSE2
typedef __m128i t_v16;

static inline t_v16 v16_load(const void *p) { return _mm_loadu_si128((const __m128i *)p); }
static inline void v16_store(void *p, t_v16 v) { _mm_storeu_si128((__m128i *)p, v); }
static inline t_v16 v16_splat(unsigned char b) { return _mm_set1_epi8((char)b); }
static inline t_v16 v16_eq(t_v16 a, t_v16 b) { return _mm_cmpeq_epi8(a, b); }
static inline t_v16 v16_or(t_v16 a, t_v16 b) { return _mm_or_si128(a, b); }
static inline t_v16 v16_and(t_v16 a, t_v16 b) { return _mm_and_si128(a, b); }
// a and not b
static inline t_v16 v16_and_not(t_v16 a, t_v16 b) { return _mm_andnot_si128(b, a); }
// One bit per byte, byte 0 in bit 0: set where the byte's top bit is.
static inline unsigned v16_bits(t_v16 v) { return (unsigned)_mm_movemask_epi8(v); }
// All ones in the first n bytes (0 <= n <= 16), zeros after.
static inline t_v16 v16_first(int n) {
  return _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                        _mm_set1_epi8((char)n));
}

// All ones in each byte from Lo to Hi (unsigned), zeros elsewhere; one to
// three operations, chosen at compile time.
template <unsigned char Lo, unsigned char Hi>
static inline t_v16 v16_in_range(t_v16 v) {
  if constexpr (Lo == Hi) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8((char)Lo));
  } else if constexpr (Lo == 0x80 && Hi == 0xFF) {
    return _mm_cmplt_epi8(v, _mm_setzero_si128());
  } else if constexpr (Lo == 0) {
    return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8((char)Hi)), v);
  } else if constexpr (Hi == 0xFF) {
    return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8((char)Lo)), v);
  } else {
    t_v16 x = _mm_sub_epi8(v, _mm_set1_epi8((char)Lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8((char)(Hi - Lo))), x);
  }
}

template <class Class, std::size_t... K>
static inline t_v16 v16_in_ranges(t_v16 v, std::index_sequence<K...>) {
  t_v16 m = _mm_setzero_si128();
  ((m = _mm_or_si128(m, v16_in_range<Class::ranges[K].lo, Class::ranges[K].hi>(v))), ...);
  return m;
}

// All ones in each byte of the class: one short compare per range, unrolled
// at compile time.
template <class Class>
static inline t_v16 v16_in_class(t_v16 v) {
  t_v16 m = v16_in_ranges<Class>(v, std::make_index_sequence<std::size(Class::ranges)>{});
  if constexpr (byte_class_outside<Class>()) m = _mm_xor_si128(m, _mm_set1_epi8(-1));
  return m;
}
#elif KELVARA_WASM_SIMD
// WebAssembly's 128-bit vectors, where the engine that runs the module has
// them (the module is then built with -msimd128).
typedef v128_t t_v16;

static inline t_v16 v16_load(const void *p) { return wasm_v128_load(p); }
static inline void v16_store(void *p, t_v16 v) { wasm_v128_store(p, v); }
static inline t_v16 v16_splat(unsigned char b) { return wasm_i8x16_splat((signed char)b); }
static inline t_v16 v16_eq(t_v16 a, t_v16 b) { return wasm_i8x16_eq(a, b); }
static inline t_v16 v16_or(t_v16 a, t_v16 b) { return wasm_v128_or(a, b); }
static inline t_v16 v16_and(t_v16 a, t_v16 b) { return wasm_v128_and(a, b); }
// a and not b
static inline t_v16 v16_and_not(t_v16 a, t_v16 b) { return wasm_v128_andnot(a, b); }
// One bit per byte, byte 0 in bit 0: set where the byte's top bit is.
static inline unsigned v16_bits(t_v16 v) { return (unsigned)wasm_i8x16_bitmask(v); }
// All ones in the first n bytes (0 <= n <= 16), zeros after.
static inline t_v16 v16_first(int n) {
  return wasm_i8x16_lt(wasm_i8x16_make(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                       wasm_i8x16_splat((signed char)n));
}

// All ones in each byte from Lo to Hi (unsigned), zeros elsewhere; one or
// two operations, chosen at compile time.
template <unsigned char Lo, unsigned char Hi>
static inline t_v16 v16_in_range(t_v16 v) {
  if constexpr (Lo == Hi)
    return wasm_i8x16_eq(v, wasm_i8x16_splat((signed char)Lo));
  else if constexpr (Lo == 0)
    return wasm_u8x16_le(v, wasm_i8x16_splat((signed char)Hi));
  else if constexpr (Hi == 0xFF)
    return wasm_u8x16_ge(v, wasm_i8x16_splat((signed char)Lo));
  else
    return wasm_u8x16_le(wasm_i8x16_sub(v, wasm_i8x16_splat((signed char)Lo)),
                         wasm_i8x16_splat((signed char)(Hi - Lo)));
}

template <class Class, std::size_t... K>
static inline t_v16 v16_in_ranges(t_v16 v, std::index_sequence<K...>) {
  t_v16 m = wasm_i8x16_splat(0);
  ((m = wasm_v128_or(m, v16_in_range<Class::ranges[K].lo, Class::ranges[K].hi>(v))), ...);
  return m;
}

// All ones in each byte of the class: one short compare per range, unrolled
// at compile time.
template <class Class>
static inline t_v16 v16_in_class(t_v16 v) {
  t_v16 m = v16_in_ranges<Class>(v, std::make_index_sequence<std::size(Class::ranges)>{});
  if constexpr (byte_class_outside<Class>()) m = wasm_v128_not(m);
  return m;
}
#else
// The plain form: sixteen bytes in an array, each operation a loop that the
// compiler may unroll or vectorise for the target it has.
typedef struct s_v16 {
  unsigned char b[16];
} t_v16;

static inline t_v16 v16_load(const void *p) {
  t_v16 v;
  std::memcpy(v.b, p, 16);
  return v;
}
static inline void v16_store(void *p, t_v16 v) { std::memcpy(p, v.b, 16); }
static inline t_v16 v16_splat(unsigned char c) {
  t_v16 v;
  std::memset(v.b, c, 16);
  return v;
}
// All ones where f(byte of a, byte of b), zeros elsewhere.
template <class F>
static inline t_v16 v16_lanes(t_v16 a, t_v16 b, F f) {
  t_v16 r;
  for (int k = 0; k < 16; k++) r.b[k] = f(a.b[k], b.b[k]);
  return r;
}
static inline t_v16 v16_eq(t_v16 a, t_v16 b) {
  return v16_lanes(a, b, [](unsigned char x, unsigned char y) { return (unsigned char)(x == y ? 0xFF : 0); });
}
static inline t_v16 v16_or(t_v16 a, t_v16 b) {
  return v16_lanes(a, b, [](unsigned char x, unsigned char y) { return (unsigned char)(x | y); });
}
static inline t_v16 v16_and(t_v16 a, t_v16 b) {
  return v16_lanes(a, b, [](unsigned char x, unsigned char y) { return (unsigned char)(x & y); });
}
// a and not b
static inline t_v16 v16_and_not(t_v16 a, t_v16 b) {
  return v16_lanes(a, b, [](unsigned char x, unsigned char y) { return (unsigned char)(x & ~y); });
}
// One bit per byte, byte 0 in bit 0: set where the byte's top bit is.
static inline unsigned v16_bits(t_v16 v) {
  unsigned bits = 0;
  for (int k = 0; k < 16; k++) bits |= (unsigned)(v.b[k] >> 7) << k;
  return bits;
}
// All ones in the first n bytes (0 <= n <= 16), zeros after.
static inline t_v16 v16_first(int n) {
  t_v16 v;
  for (int k = 0; k < 16; k++) v.b[k] = k < n ? 0xFF : 0;
  return v;
}
// All ones in each byte of the class, zeros elsewhere.
template <class Class>
static inline t_v16 v16_in_class(t_v16 v) {
  t_v16 m;
  for (int k = 0; k < 16; k++) m.b[k] = byte_class_table<Class>[v.b[k]] ? 0xFF : 0;
  return m;
}
#endif

}  // namespace kelvara
