#include "cipher/fast_selector.h"

#include "cipher/avx2_lanes.h"
#include "cipher/fast_math.h"
#include "cipher/rules.h"
#include "cipher/simd.h"

#ifdef MV5_SIMD_AVX2
#define MV5_HAVE_AVX2_PATH 1
#endif

namespace mv5::cipher::fast {

namespace {

// One draw at a time, for machines without the vectors. Kept out of line, so that the dispatch
// to the vector routine below stays a plain jump.
template <typename Position>
[[gnu::noinline]] void select_one_by_one(std::uint32_t s, int n, int NSIZE, std::uint32_t* seeds,
                                         Position* positions) {
  const Scale pick = Scale::of(
      static_cast<std::uint32_t>(rules::selector_range(static_cast<std::int16_t>(NSIZE))));
  for (int i = 0; i < n; ++i) {
    s = step16807(s);
    if (seeds != nullptr) seeds[i] = s;
    positions[i] = rules::kFirstGeneratorSeed + pick(s);
  }
}

}  // namespace

void select_positions_scalar(std::uint32_t s, int n, int NSIZE, std::uint32_t* seeds,
                             std::uint32_t* positions) {
  select_one_by_one(s, n, NSIZE, seeds, positions);
}

#ifdef MV5_HAVE_AVX2_PATH

namespace {

using avx2::mulmod4;

__attribute__((target("avx2"))) inline void store_low_halves(std::uint32_t* to, __m256i v) {
  const __m256i low_halves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, low_halves)));
}

__attribute__((target("avx2"))) inline void store_positions(std::uint32_t* to, __m256i v) {
  store_low_halves(to, v);
}

__attribute__((target("avx2"))) inline void store_positions(std::uint64_t* to, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
}

// The chosen keys of four seeds: 2 + floor(seed * (NSIZE - 1) / M).
__attribute__((target("avx2"))) inline __m256i chosen(__m256i v, __m256i range) {
  return avx2::scaled4(v, range,
                       _mm256_set1_epi64x((std::int64_t{rules::kFirstGeneratorSeed} << 31) + 1));
}

// The positions go to 32-bit entries (Position std::uint32_t), or to 64-bit ones as they are
// in the lanes (std::uint64_t); the seeds too when WithSeeds.
template <bool WithSeeds, typename Position = std::uint32_t>
__attribute__((target("avx2"))) void select_positions_avx2(std::uint32_t s, int n, int NSIZE,
                                                           std::uint32_t* seeds,
                                                           Position* positions) {
  // Two vectors of four lanes: lane j of the first holds the seed after draw i + j + 1, of the
  // second after draw i + j + 5. Each step multiplies both by 16807^8; two chains of products
  // instead of one halve the wait on each product's latency.
  const std::uint32_t* const a = kPowersOf16807.of;
  const __m256i step = _mm256_set1_epi64x(a[8]);
  const __m256i range = _mm256_set1_epi64x(rules::selector_range(static_cast<std::int16_t>(NSIZE)));
  const __m256i start = _mm256_set1_epi64x(s);
  __m256i v0 = mulmod4(start, _mm256_setr_epi64x(a[1], a[2], a[3], a[4]));
  __m256i v1 = mulmod4(start, _mm256_setr_epi64x(a[5], a[6], a[7], a[8]));
  int i = 0;
  for (; i + 4 < n; i += 8) {
    if constexpr (WithSeeds) {
      store_low_halves(seeds + i, v0);
      store_low_halves(seeds + i + 4, v1);
    }
    store_positions(positions + i, chosen(v0, range));
    store_positions(positions + i + 4, chosen(v1, range));
    v0 = mulmod4(v0, step);
    v1 = mulmod4(v1, step);
  }
  if (i < n) {
    if constexpr (WithSeeds) store_low_halves(seeds + i, v0);
    store_positions(positions + i, chosen(v0, range));
  }
}

// Chosen once (cipher/simd.h); asking again costs a load and a test.
bool have_avx2() { return simd::path() == simd::Path::kAvx2; }

}  // namespace

void select_positions(std::uint32_t s, int n, int NSIZE, std::uint32_t* seeds,
                      std::uint32_t* positions) {
  if (have_avx2()) {
    if (seeds != nullptr) {
      select_positions_avx2<true>(s, n, NSIZE, seeds, positions);
    } else {
      select_positions_avx2<false>(s, n, NSIZE, seeds, positions);
    }
  } else {
    select_positions_scalar(s, n, NSIZE, seeds, positions);
  }
}

#else

void select_positions(std::uint32_t s, int n, int NSIZE, std::uint32_t* seeds,
                      std::uint32_t* positions) {
  select_positions_scalar(s, n, NSIZE, seeds, positions);
}

#endif

void select_positions_wide(std::uint32_t s, int n, int NSIZE, std::uint64_t* positions) {
#ifdef MV5_HAVE_AVX2_PATH
  if (have_avx2()) {
    select_positions_avx2<false, std::uint64_t>(s, n, NSIZE, nullptr, positions);
    return;
  }
#endif
  select_one_by_one(s, n, NSIZE, nullptr, positions);
}

}  // namespace mv5::cipher::fast
