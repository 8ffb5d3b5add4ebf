#include "files/code_range.h"

#include <cstdint>
#include <cstring>

#include "cipher/simd.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef MV5_SIMD_AVX2
#include <immintrin.h>
#endif

namespace mv5::files {

namespace {

bool bytes_outside(const char* p, std::size_t n, int lo, int hi) {
  for (std::size_t i = 0; i < n; ++i) {
    const int c = static_cast<unsigned char>(p[i]);
    if (c < lo || c > hi) return true;
  }
  return false;
}

// The first, middle and last byte: every byte of a span of 1 to 3.
std::uint32_t three_bytes(const char* p, std::size_t n) {
  const auto at = [p](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(p[i])}; };
  return at(0) | at(n / 2) << 8 | at(n - 1) << 16;
}

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint32_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Eight bytes at once in a 64-bit word. Each byte's c - lo is taken modulo 256 without a borrow
// from its neighbour; c is outside the range exactly when that exceeds hi - lo, that is when
// adding 255 - (hi - lo) carries out of the byte. The result has the top bit of each byte set
// whose code is outside.
class Words {
 public:
  Words(int lo, int hi)
      : low_(kOnes * static_cast<std::uint64_t>(lo)),
        room_(kOnes * static_cast<std::uint64_t>(255 - (hi - lo))) {}
  std::uint64_t outside(std::uint64_t v) const {
    const std::uint64_t d = ((v | kHigh) - (low_ & ~kHigh)) ^ ((v ^ ~low_) & kHigh);
    const std::uint64_t low_sum = (d & ~kHigh) + (room_ & ~kHigh);
    return ((d & room_) | ((d | room_) & low_sum)) & kHigh;
  }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101;
  static constexpr std::uint64_t kHigh = 0x8080808080808080;
  std::uint64_t low_, room_;
};

// Plain C++: words of eight bytes, the last one overlapping the one before.
bool words_outside(const char* p, std::size_t n, int lo, int hi) {
  const Words w(lo, hi);
  if (n >= 8) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i + 8 < n; i += 8) any |= w.outside(load64(p + i));
    return (any | w.outside(load64(p + n - 8))) != 0;
  }
  if (n >= 4) {
    const std::uint64_t v = load32(p) | std::uint64_t{load32(p + n - 4)} << 32;
    return w.outside(v) != 0;
  }
  if (n == 0) return false;
  // The fourth byte repeats the first, so that no byte of the word stands for nothing.
  const std::uint32_t three = three_bytes(p, n);
  return (w.outside(three | (three & 0xff) << 24) & 0x80808080) != 0;
}

#ifdef __SSE2__
// Sixteen bytes in a vector: c - lo, wrapped to 8 bits, is at most hi - lo exactly when c is in
// the range.
struct Vectors {
  __m128i low, width;
  Vectors(int lo, int hi)
      : low(_mm_set1_epi8(static_cast<char>(lo))),
        width(_mm_set1_epi8(static_cast<char>(hi - lo))) {}
  // Every byte of v in the range.
  bool inside(__m128i v) const {
    const __m128i d = _mm_sub_epi8(v, low);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(d, width), width)) == 0xffff;
  }
};

__m128i load128(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// A span of up to 16 bytes in one vector, whose lanes repeat the span's own bytes where it is
// shorter.
__m128i short_span(const char* p, std::size_t n) {
  if (n >= 8) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8)));
  }
  if (n >= 4) {
    const __m128i eight =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(load32(p))),
                           _mm_cvtsi32_si128(static_cast<int>(load32(p + n - 4))));
    return _mm_unpacklo_epi64(eight, eight);
  }
  const std::uint32_t three = three_bytes(p, n);
  return _mm_set1_epi32(static_cast<int>(three | (three & 0xff) << 24));
}

// The baseline vectors of x86-64: 16 bytes at a time, the last 16 overlapping; a shorter span
// in two loads of 8 or 4 bytes, or its first, middle and last byte.
bool vectors_outside(const char* p, std::size_t n, int lo, int hi) {
  if (n == 0) return false;
  const Vectors v(lo, hi);
  if (n < 16) return !v.inside(short_span(p, n));
  for (std::size_t i = 0; i + 16 < n; i += 16) {
    if (!v.inside(load128(p + i))) return true;
  }
  return !v.inside(load128(p + n - 16));
}
#endif

#ifdef MV5_SIMD_AVX2
__attribute__((target("avx2"))) inline bool inside32(const char* p, __m256i low, __m256i width) {
  const __m256i d = _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), low);
  return _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(d, width), width)) == -1;
}

// 32 bytes at a time, the last 32 overlapping; a span shorter than 32 as the baseline does it.
__attribute__((target("avx2"))) bool avx2_outside(const char* p, std::size_t n, int lo, int hi) {
  if (n < 32) return vectors_outside(p, n, lo, hi);
  const __m256i low = _mm256_set1_epi8(static_cast<char>(lo));
  const __m256i width = _mm256_set1_epi8(static_cast<char>(hi - lo));
  for (std::size_t i = 0; i + 32 < n; i += 32) {
    if (!inside32(p + i, low, width)) return true;
  }
  return !inside32(p + n - 32, low, width);
}
#endif

// The portable path's way: the baseline vectors where the machine has them.
#ifdef __SSE2__
constexpr auto kPortable = vectors_outside;
#else
constexpr auto kPortable = words_outside;
#endif

const RangeTest kTests[] = {
    {"bytes", bytes_outside, true},
    {"words", words_outside, true},
#ifdef __SSE2__
    {"sse2", vectors_outside, true},
#endif
#ifdef MV5_SIMD_AVX2
    {"avx2", avx2_outside, cipher::simd::processor_has_avx2()},
#endif
};

using Test = bool (*)(const char*, std::size_t, int, int);

Test chosen() {
#ifdef MV5_SIMD_AVX2
  if (cipher::simd::path() == cipher::simd::Path::kAvx2) return avx2_outside;
#endif
  return kPortable;
}

// Chosen before main(), so that a call needs no guard.
const Test kChosen = chosen();

}  // namespace

bool any_outside(const char* p, std::size_t n, int lo, int hi) { return kChosen(p, n, lo, hi); }

std::span<const RangeTest> range_tests() { return kTests; }

}  // namespace mv5::files
