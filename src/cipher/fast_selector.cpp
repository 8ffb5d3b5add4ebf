#include "cipher/fast_selector.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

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

// The first seed whose draw chooses key index q or above (q = 1..k-1 of k generator keys): the
// index is floor(seed * k / M), which is q or above exactly when seed * k >= q * M.
constexpr std::uint32_t first_seed_of(std::uint32_t q, std::uint32_t k) {
  return static_cast<std::uint32_t>((std::uint64_t{q} * kModulus + k - 1) / k);
}

// Draws counted eight at a time for NSIZE = T + 2 (T + 1 generator keys, T shares' edges): in
// each 32-bit lane, acc[q - 1] counts the seeds at or above edge q. The eight seeds of a step are
// the low halves of two vectors of four (the seeds after draws i+1..i+4 and i+5..i+8), packed into
// one; which lane holds which draw does not matter to a count.
template <int T>
__attribute__((target("avx2"))) void count_avx2(std::uint32_t s, std::uint64_t steps,
                                                std::uint64_t* at_or_above) {
  constexpr std::uint32_t k = T + 1;
  __m256i edge[T];
  for (int q = 1; q <= T; ++q) {
    edge[q - 1] =
        _mm256_set1_epi32(static_cast<int>(first_seed_of(static_cast<std::uint32_t>(q), k) - 1));
  }
  const std::uint32_t* const a = kPowersOf16807.of;
  const __m256i step = _mm256_set1_epi64x(a[8]);
  const __m256i start = _mm256_set1_epi64x(s);
  __m256i v0 = mulmod4(start, _mm256_setr_epi64x(a[1], a[2], a[3], a[4]));
  __m256i v1 = mulmod4(start, _mm256_setr_epi64x(a[5], a[6], a[7], a[8]));
  // A lane counts at most one a step: chunks of steps well below 2^32.
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 24;
  while (steps > 0) {
    const std::uint64_t take = steps < kChunk ? steps : kChunk;
    __m256i acc[T];
    for (__m256i& c : acc) c = _mm256_setzero_si256();
    for (std::uint64_t i = 0; i < take; ++i) {
      const __m256i both = _mm256_or_si256(v0, _mm256_slli_epi64(v1, 32));
      // Seeds are below 2^31, so the signed comparison is the unsigned one; a lane that is at or
      // above an edge is -1 there.
      for (int q = 0; q < T; ++q) {
        acc[q] = _mm256_sub_epi32(acc[q], _mm256_cmpgt_epi32(both, edge[q]));
      }
      v0 = mulmod4(v0, step);
      v1 = mulmod4(v1, step);
    }
    for (int q = 0; q < T; ++q) {
      alignas(32) std::uint32_t lanes[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc[q]);
      for (std::uint32_t c : lanes) at_or_above[q + 1] += c;
    }
    steps -= take;
  }
}

using CountRoutine = void (*)(std::uint32_t, std::uint64_t, std::uint64_t*);

template <int... T>
constexpr auto count_routines(std::integer_sequence<int, T...>) {
  return std::array<CountRoutine, sizeof...(T)>{&count_avx2<T + 1>...};
}

// count_avx2<NSIZE - 2> for NSIZE 3..kMaxCountedKeys.
constexpr auto kCountRoutines =
    count_routines(std::make_integer_sequence<int, kMaxCountedKeys - 2>{});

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

namespace {

// The tallied form: positions made in runs and counted in four tallies taken in turn, so that two
// draws in a row that choose the same key do not wait on one another's count.
std::uint32_t tally_positions(std::uint32_t s, std::uint64_t n, int NSIZE, std::uint32_t* counts) {
  constexpr int kRun = 1024;
  static_assert(kRun <= kMaxAhead && kRun % 4 == 0);
  std::uint32_t positions[kRun];
  const auto width = static_cast<std::size_t>(NSIZE) + 1;
  std::vector<std::uint32_t> tallies(4 * width, 0);
  std::uint32_t* const t0 = tallies.data();
  std::uint32_t* const t1 = t0 + width;
  std::uint32_t* const t2 = t1 + width;
  std::uint32_t* const t3 = t2 + width;
  while (n > 0) {
    const int take = n < kRun ? static_cast<int>(n) : kRun;
    select_positions(s, take, NSIZE, nullptr, positions);
    int i = 0;
    for (; i + 4 <= take; i += 4) {
      ++t0[positions[i]];
      ++t1[positions[i + 1]];
      ++t2[positions[i + 2]];
      ++t3[positions[i + 3]];
    }
    for (; i < take; ++i) ++t0[positions[i]];
    s = seed_after(s, take);
    n -= static_cast<std::uint64_t>(take);
  }
  for (std::size_t p = 0; p < width; ++p) counts[p] += t0[p] + t1[p] + t2[p] + t3[p];
  return s;
}

}  // namespace

std::uint32_t count_positions(std::uint32_t s, std::uint64_t n, int NSIZE, std::uint32_t* counts) {
#ifdef MV5_HAVE_AVX2_PATH
  if (have_avx2() && NSIZE >= 3 && NSIZE <= kMaxCountedKeys) {
    // Key index q (0..NSIZE-2) is chosen by the draws at or above edge q and below edge q + 1.
    std::uint64_t at_or_above[kMaxCountedKeys] = {};
    const std::uint64_t steps = n / 8;
    at_or_above[0] = steps * 8;
    kCountRoutines[static_cast<std::size_t>(NSIZE - 3)](s, steps, at_or_above);
    for (int q = 0; q <= NSIZE - 2; ++q) {
      const std::uint64_t above = q + 1 <= NSIZE - 2 ? at_or_above[q + 1] : 0;
      counts[rules::kFirstGeneratorSeed + q] += static_cast<std::uint32_t>(at_or_above[q] - above);
    }
    s = mulmod(powmod(kMultiplier, steps * 8), s);
    return tally_positions(s, n - steps * 8, NSIZE, counts);
  }
#endif
  return tally_positions(s, n, NSIZE, counts);
}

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
