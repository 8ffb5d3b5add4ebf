// RANDJ3's arithmetic in the lanes of 256-bit vectors, for the AVX2 path (cipher/simd.h): every
// routine here gives in each lane exactly what its scalar form in fast_math.h gives.
#pragma once

#include "cipher/simd.h"

#ifdef MV5_SIMD_AVX2

#include <immintrin.h>

#include <cstdint>

#include "cipher/fast_math.h"

namespace mv5::cipher::fast::avx2 {

// (x * m) mod (2^31 - 1) in each 64-bit lane, from the low 32 bits of x and m, both in
// 1..2^31 - 2: the product p is below 2^62. Folding the bits above 31 onto the low ones
// (2^31 = M + 1) gives t = (p & M) + (p >> 31) <= M + 2^31 - 1 = 2^32 - 2, and folding t again at
// most M: t cannot be 2^32 - 1, the one value that folds to M + 1. The result is congruent to
// x * m, which no multiple of the prime M is, since neither factor is: so it is not M, and is the
// remainder.
__attribute__((target("avx2"))) inline __m256i mulmod4(__m256i x, __m256i m) {
  const __m256i mask = _mm256_set1_epi64x(kModulus);
  __m256i t = _mm256_mul_epu32(x, m);
  t = _mm256_add_epi64(_mm256_and_si256(t, mask), _mm256_srli_epi64(t, 31));
  return _mm256_add_epi64(_mm256_and_si256(t, mask), _mm256_srli_epi64(t, 31));
}

// floor(v * range / M) + k in each 64-bit lane, for v in 0..M and range below 2^32, with
// one_and_k = (k << 31) + 1: for y = v * range = qM + r, y + q = q * 2^31 + r, and y >> 31 is q or
// q - 1, so (y + (y >> 31) + 1) >> 31 is q (r + 1 <= M < 2^31); adding k * 2^31 as well gives
// q + k.
__attribute__((target("avx2"))) inline __m256i scaled4(__m256i v, __m256i range,
                                                       __m256i one_and_k) {
  const __m256i y = _mm256_mul_epu32(v, range);
  return _mm256_srli_epi64(
      _mm256_add_epi64(_mm256_add_epi64(y, _mm256_srli_epi64(y, 31)), one_and_k), 31);
}

}  // namespace mv5::cipher::fast::avx2

#endif
