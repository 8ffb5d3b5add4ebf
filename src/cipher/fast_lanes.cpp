// The AVX2 path of the fast cipher: a record of kind 1 whose draws are worked eight at a time.
// A key's value after u uses is its seed times 16807^u modulo 2^31 - 1, so the record's draws
// need no chain: each draw's rank among its key's uses gives its power. The record's draws are
// made first, all of them; the reshuffle's swaps and the pass's codes then take them from memory.
#include <utility>

#include "cipher/avx2_lanes.h"
#include "cipher/fast_cipher.h"
#include "cipher/fast_selector.h"
#include "cipher/rules.h"

namespace mv5::cipher {

#ifdef MV5_SIMD_AVX2

namespace {

namespace lanes = fast::avx2;

// R - 1 of eight draws in 32-bit lanes: the keys chosen at `chosen` with their ranks among
// their key's uses, the keys' seeds as the record found them, and the range in each 64-bit lane.
// The value after the u-th use is seed * 16807^u; the even lanes and the odd ones are worked
// apart, each in a 64-bit lane.
__attribute__((target("avx2"))) inline __m256i draws8(const std::int32_t* KEYS,
                                                      const std::uint32_t* chosen,
                                                      const std::uint16_t* ranks, __m256i range) {
  const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chosen));
  const __m256i u = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ranks)));
  const __m256i seeds = _mm256_i32gather_epi32(KEYS, p, 4);
  // The rank counts the uses before this one: this one is use rank + 1.
  const __m256i powers =
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(fast::kPowersOf16807.of + 1), u, 4);
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i even = lanes::scaled4(lanes::mulmod4(seeds, powers), range, one);
  const __m256i odd = lanes::scaled4(
      lanes::mulmod4(_mm256_srli_epi64(seeds, 32), _mm256_srli_epi64(powers, 32)), range, one);
  return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

__attribute__((target("avx2"))) void lanes_draws(std::uint32_t* to, int n, const std::int32_t* KEYS,
                                                 const std::uint32_t* chosen,
                                                 const std::uint16_t* ranks, int range) {
  const __m256i wide = _mm256_set1_epi64x(range);
  for (int i = 0; i < n; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                        draws8(KEYS, chosen + i, ranks + i, wide));
  }
}

// The first fold of a product x * m in each 64-bit lane, from the low 32 bits of x and m, both in
// 1..2^31 - 2 (mulmod4 without its second fold): t = (p & M) + (p >> 31) <= 2^32 - 2 = 2M, is
// congruent to p and so not a multiple of M: the remainder, or the remainder plus M.
__attribute__((target("avx2"))) inline __m256i folded4(__m256i x, __m256i m) {
  const __m256i mask = _mm256_set1_epi64x(fast::kModulus);
  const __m256i p = _mm256_mul_epu32(x, m);
  return _mm256_add_epi64(_mm256_and_si256(p, mask), _mm256_srli_epi64(p, 31));
}

// Kind 3 (RANDJ4) in lanes: a key's halves a and b in the low and the high 16 bits, each a
// multiplicative generator, (182 a) mod 32749 and (180 b) mod 32717, so that after u uses they are
// a * 182^u and b * 180^u. Both halves of eight keys are multiplied at once in sixteen 16-bit
// lanes by Montgomery's method with R = 2^16: for x, y below the prime p, with lo and hi the low
// and high halves of x * y and m = lo * (-1/p) mod 2^16, x * y + m * p is a multiple of 2^16
// below 2^32; its high half, hi + the high half of m * p + (1 where lo is not 0, as lo and the
// low half of m * p then add up to 2^16), is x * y / 2^16 mod p or that plus p (it is below
// p * (p / 2^16 + 1) < 2p). The powers are kept times 2^16 mod p, which the product takes away.
constexpr std::uint32_t kRandj4A = rules::kRandj4ModulusA;
constexpr std::uint32_t kRandj4B = rules::kRandj4ModulusB;

// -1/p mod 2^16 for an odd p, by Newton's steps (each doubles the bits that are right).
constexpr std::uint32_t minus_inverse16(std::uint32_t p) {
  std::uint32_t x = p;  // right in the low three bits
  for (int i = 0; i < 4; ++i) x = x * (2 - p * x) & 0xFFFFu;
  return (0x10000u - x) & 0xFFFFu;
}

// 182^u * 2^16 mod 32749 in the low half and 180^u * 2^16 mod 32717 in the high one, for u up to
// the most uses a record has.
struct Randj4Powers {
  std::uint32_t of[fast::kMaxAhead + 1];
};

constexpr Randj4Powers randj4_powers() {
  Randj4Powers t{};
  std::uint32_t a = (1u << 16) % kRandj4A;
  std::uint32_t b = (1u << 16) % kRandj4B;
  for (int u = 0; u <= fast::kMaxAhead; ++u) {
    t.of[u] = (b << 16) | a;
    a = a * rules::kRandj4MultiplierA % kRandj4A;
    b = b * rules::kRandj4MultiplierB % kRandj4B;
  }
  return t;
}

inline constexpr Randj4Powers kRandj4Powers = randj4_powers();

// x * y / 2^16 in each 16-bit lane, modulo the prime of the lane (32749 in the low half of each
// 32-bit lane, 32717 in the high one), for x and y reduced.
__attribute__((target("avx2"), always_inline)) inline __m256i montgomery16(__m256i x, __m256i y) {
  const __m256i p = _mm256_set1_epi32(static_cast<int>((kRandj4B << 16) | kRandj4A));
  const __m256i minus_inverse = _mm256_set1_epi32(
      static_cast<int>((minus_inverse16(kRandj4B) << 16) | minus_inverse16(kRandj4A)));
  const __m256i lo = _mm256_mullo_epi16(x, y);
  const __m256i hi = _mm256_mulhi_epu16(x, y);
  const __m256i t = _mm256_mulhi_epu16(_mm256_mullo_epi16(lo, minus_inverse), p);
  // 1 where lo is not 0: -1 where it is, plus 1.
  const __m256i carry =
      _mm256_add_epi16(_mm256_cmpeq_epi16(lo, _mm256_setzero_si256()), _mm256_set1_epi16(1));
  const __m256i r = _mm256_add_epi16(_mm256_add_epi16(hi, t), carry);
  return _mm256_min_epu16(r, _mm256_sub_epi16(r, p));
}

// The ranges of a step's draws: in the low halves of the 64-bit lanes of `odd` for the odd
// draws and of `even` for the even ones (kind 1's products), in every 32-bit lane of `all`, and
// their inverses as single floats (kind 3's remainders).
struct StepRanges {
  __m256i odd, even, all;
  __m256 inverse;
};

__attribute__((target("avx2"))) inline StepRanges step_ranges(__m256i all) {
  return {all, _mm256_srli_epi64(all, 32), all,
          _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(all))};
}

// What the steps of few_keys_draws carry from one to the next: the selector seeds of the step's
// odd draws and of its even ones, each in four 64-bit lanes (so that the keys they choose pack
// into eight 32-bit lanes in the draws' order), and the uses of key 2 + k before it, in lane k.
struct FewKeysSteps {
  __m256i odd_draws;
  __m256i even_draws;
  __m256i before;
};

// Eight draws of few_keys_draws to `to`: the ranges of the odd draws in the low halves of
// range_odd's 64-bit lanes, those of the even draws in range_even's, and all eight in `range`'s
// 32-bit lanes. Masked: only the first `valid` draws count as uses.
template <int Kind, bool Masked>
__attribute__((target("avx2"), always_inline)) inline void few_keys_step(
    FewKeysSteps& at, __m256i keys, __m256i selector_range, const StepRanges& ranges, int valid,
    std::uint32_t* to) {
  const std::uint32_t* const a = fast::kPowersOf16807.of;
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i nibble = _mm256_set1_epi32(15);
  // The keys chosen, as indexes 0..NSIZE-2 in the draws' order.
  const __m256i chosen =
      _mm256_or_si256(lanes::scaled4(at.odd_draws, selector_range, one),
                      _mm256_slli_epi64(lanes::scaled4(at.even_draws, selector_range, one), 32));
  const __m256i bits = _mm256_slli_epi32(chosen, 2);
  __m256i x = _mm256_sllv_epi32(_mm256_set1_epi32(1), bits);
  if constexpr (Masked) {
    x = _mm256_and_si256(
        x, _mm256_cmpgt_epi32(_mm256_set1_epi32(valid), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  }
  __m256i sum = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
  sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 8));
  const __m256i low_total = _mm256_shuffle_epi32(sum, 0xFF);
  sum = _mm256_add_epi32(sum, _mm256_permute2x128_si256(low_total, low_total, 0x08));
  const __m256i earlier =
      _mm256_and_si256(_mm256_srlv_epi32(_mm256_sub_epi32(sum, x), bits), nibble);
  const __m256i rank = _mm256_add_epi32(earlier, _mm256_permutevar8x32_epi32(at.before, chosen));
  const __m256i total = _mm256_permutevar8x32_epi32(sum, _mm256_set1_epi32(7));
  at.before = _mm256_add_epi32(
      at.before,
      _mm256_and_si256(_mm256_srlv_epi32(total, _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28)),
                       nibble));
  const __m256i seeds = _mm256_permutevar8x32_epi32(keys, chosen);
  if constexpr (Kind == 1) {
    // The values and their draws. The rank counts the uses before this one: this is use
    // rank + 1.
    const __m256i powers = _mm256_i32gather_epi32(reinterpret_cast<const int*>(a + 1), rank, 4);
    const __m256i odd = lanes::scaled4(folded4(seeds, powers), ranges.odd, one);
    const __m256i even = lanes::scaled4(
        folded4(_mm256_srli_epi64(seeds, 32), _mm256_srli_epi64(powers, 32)), ranges.even, one);
    const __m256i q = _mm256_or_si256(odd, _mm256_slli_epi64(even, 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_min_epu32(q, _mm256_sub_epi32(q, ranges.all)));
  } else {
    // The halves as this use finds them, after `rank` uses; the draw is (182 a + 180 b) mod the
    // range, the sum below 2^24 and so exact as a single float. Its quotient by the range
    // through the float inverse is off by at most one (the relative error is below 2^-23, and the
    // quotient below 2^23 for a range of 2 and up; a range of 1 is exact), which the remainder
    // puts right.
    const __m256i halves = montgomery16(
        seeds, _mm256_i32gather_epi32(reinterpret_cast<const int*>(kRandj4Powers.of), rank, 4));
    const __m256i sum_of_products = _mm256_madd_epi16(
        halves, _mm256_set1_epi32(static_cast<int>((rules::kRandj4MultiplierB << 16) |
                                                   rules::kRandj4MultiplierA)));
    const __m256i quotient =
        _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum_of_products), ranges.inverse));
    __m256i r = _mm256_sub_epi32(sum_of_products, _mm256_mullo_epi32(quotient, ranges.all));
    r = _mm256_add_epi32(
        r, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), r), ranges.all));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_min_epu32(r, _mm256_sub_epi32(r, ranges.all)));
  }
  const __m256i step = _mm256_set1_epi64x(a[8]);
  at.odd_draws = lanes::mulmod4(at.odd_draws, step);
  at.even_draws = lanes::mulmod4(at.even_draws, step);
}

// Every draw of a record in one pass, for a bank of at most eight generator keys (NSIZE 3..9),
// eight draws a step: to[i] = R - 1 of draw i, the first `shuffled` of them scaled to `first` (the
// reshuffle's), the rest to N (the character pass's). Leaves the generator keys and the selector
// after the draws in KEYS.
//
// Each draw's rank among its key's uses comes from sums over the lanes of four bits a key, its
// seed from the bank's keys in one vector, and its value, seed * 16807^(rank + 1), folded once:
// the remainder or the remainder plus M. The scaling below is exact for any value below 2^32
// (avx2_lanes.h), so the second gives R - 1 plus the range, and one unsigned minimum with the
// range taken away gives R - 1. A range in every 32-bit lane serves the products of both halves.
// The reshuffle's swaps of the position table from its draws (R - 1) q[J..end-1] (SHUFFL); eight
// of them from J in a row.
inline void reshuffle_swaps(std::int16_t* POSTAB, const std::uint32_t* q, int J, int end) {
  std::int16_t* const from_one = POSTAB + 1;  // indexed by R - 1
#pragma GCC unroll 4
  for (; J < end; ++J) std::swap(from_one[q[J]], POSTAB[J + 1]);
}

inline void reshuffle_swaps8(std::int16_t* POSTAB, const std::uint32_t* q, int J) {
  std::int16_t* const from_one = POSTAB + 1;
  // The eight entries from J + 1 on through one pointer, so that each is read and written at a
  // fixed offset from it.
  std::int16_t* const at = POSTAB + J + 1;
  const std::uint32_t* const draws = q + J;
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    std::int16_t& other = from_one[draws[k]];
    const std::int16_t mine = at[k];
    at[k] = other;
    other = mine;
  }
}

template <int Kind>
__attribute__((target("avx2"))) void few_keys_draws(std::int32_t* KEYS, int NSIZE, int n,
                                                    int shuffled, int first, int N,
                                                    std::uint32_t* to, std::int16_t* POSTAB) {
  const std::uint32_t* const a = fast::kPowersOf16807.of;
  const auto s = static_cast<std::uint32_t>(KEYS[1]);
  const __m256i start = _mm256_set1_epi64x(s);
  FewKeysSteps at{lanes::mulmod4(start, _mm256_setr_epi64x(a[1], a[3], a[5], a[7])),
                  lanes::mulmod4(start, _mm256_setr_epi64x(a[2], a[4], a[6], a[8])),
                  _mm256_setzero_si256()};
  const __m256i selector_range = _mm256_set1_epi64x(NSIZE - 1);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(KEYS + 2));
  int i = 0;
  // The reshuffle's steps; the step that holds its last draws and the pass's first ones, each
  // lane's range by its draw; the pass's steps, the last of them masked.
  const __m256i shuffle_range = _mm256_set1_epi32(first);
  if (i + 8 <= shuffled) {
    const StepRanges ranges = step_ranges(shuffle_range);
    for (; i + 8 <= shuffled; i += 8) {
      few_keys_step<Kind, false>(at, keys, selector_range, ranges, 8, to + i);
    }
  }
  const __m256i pass_range = _mm256_set1_epi32(N);
  if (i < shuffled) {
    const __m256i mixed = _mm256_blendv_epi8(
        pass_range, shuffle_range, _mm256_cmpgt_epi32(_mm256_set1_epi32(shuffled - i), lane));
    few_keys_step<Kind, true>(at, keys, selector_range, step_ranges(mixed), n - i, to + i);
    i += 8;
  }
  // The reshuffle's draws are all made now: its swaps, a chain through memory, go along with the
  // pass's steps, which do not wait on them.
  const StepRanges ranges = step_ranges(pass_range);
  int swapped = 0;
  for (; i + 8 <= n; i += 8) {
    few_keys_step<Kind, false>(at, keys, selector_range, ranges, 8, to + i);
    if (swapped + 8 <= shuffled) {
      reshuffle_swaps8(POSTAB, to, swapped);
      swapped += 8;
    }
  }
  if (i < n) few_keys_step<Kind, true>(at, keys, selector_range, ranges, n - i, to + i);
  if (swapped < shuffled) reshuffle_swaps(POSTAB, to, swapped, shuffled);
  // Each key used u times moves on by 16807^u (kind 1), or its halves by 182^u and 180^u.
  __m256i moved;
  if constexpr (Kind == 1) {
    const __m256i moves = _mm256_i32gather_epi32(reinterpret_cast<const int*>(a), at.before, 4);
    moved = _mm256_or_si256(
        lanes::mulmod4(keys, moves),
        _mm256_slli_epi64(lanes::mulmod4(_mm256_srli_epi64(keys, 32), _mm256_srli_epi64(moves, 32)),
                          32));
  } else {
    moved = montgomery16(
        keys, _mm256_i32gather_epi32(reinterpret_cast<const int*>(kRandj4Powers.of), at.before, 4));
  }
  _mm256_maskstore_epi32(KEYS + 2, _mm256_cmpgt_epi32(_mm256_set1_epi32(NSIZE - 1), lane), moved);
  KEYS[1] = static_cast<std::int32_t>(fast::seed_after(s, n));
}

// The character pass's codes worked in 16-bit lanes, sixteen at a time (Wide) or eight: with
// v = c - LOCODE for a code of the range and 63 - LOCODE for any other (the stand-in lies inside
// the range here, and the record holds no code 10 or 13), and R - 1 = q, the sum v + 1 + q
// (encoding) or v - 1 + NRANGE - q (decoding) lies in 0..2*NRANGE-2, and is brought back into
// 0..NRANGE-1 by an unsigned minimum with itself less NRANGE (below NRANGE, that wraps around).
struct CodeLanes {
  __m256i locode, top, stand_in, nrange, offset;
};

template <bool Encoding>
__attribute__((target("avx2"), always_inline)) inline void codes16(unsigned char* at,
                                                                   const std::uint32_t* q,
                                                                   const CodeLanes& k) {
  const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  __m256i v = _mm256_sub_epi16(c, k.locode);
  v = _mm256_blendv_epi8(k.stand_in, v, _mm256_cmpeq_epi16(_mm256_min_epu16(v, k.top), v));
  const __m256i d = _mm256_permute4x64_epi64(
      _mm256_packus_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 8))),
      0xD8);
  __m256i sum = _mm256_add_epi16(v, k.offset);
  sum = Encoding ? _mm256_add_epi16(sum, d) : _mm256_sub_epi16(sum, d);
  sum = _mm256_add_epi16(_mm256_min_epu16(sum, _mm256_sub_epi16(sum, k.nrange)), k.locode);
  const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(bytes));
}

template <bool Encoding>
__attribute__((target("avx2"), always_inline)) inline void codes8(unsigned char* at,
                                                                  const std::uint32_t* q,
                                                                  const CodeLanes& k) {
  const __m128i locode = _mm256_castsi256_si128(k.locode);
  const __m128i c = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
  __m128i v = _mm_sub_epi16(c, locode);
  v = _mm_blendv_epi8(_mm256_castsi256_si128(k.stand_in), v,
                      _mm_cmpeq_epi16(_mm_min_epu16(v, _mm256_castsi256_si128(k.top)), v));
  const __m128i d = _mm_packus_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 4)));
  __m128i sum = _mm_add_epi16(v, _mm256_castsi256_si128(k.offset));
  sum = Encoding ? _mm_add_epi16(sum, d) : _mm_sub_epi16(sum, d);
  sum = _mm_add_epi16(_mm_min_epu16(sum, _mm_sub_epi16(sum, _mm256_castsi256_si128(k.nrange))),
                      locode);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(sum, sum));
}

// The pass's codes from the draws made (R - 1 at q); the last ones one by one through the
// scalar tables (`shifted`, `wrap`: fast_cipher.h), so that nothing past the record is read or
// written.
template <bool Encoding>
__attribute__((target("avx2"))) void codes_pass(unsigned char* LINE, int NCHAR,
                                                const std::uint32_t* q, const std::int16_t* shifted,
                                                const unsigned char* wrap, int LOCODE, int N) {
  const CodeLanes k{_mm256_set1_epi16(static_cast<std::int16_t>(LOCODE)),
                    _mm256_set1_epi16(static_cast<std::int16_t>(N - 1)),
                    _mm256_set1_epi16(static_cast<std::int16_t>(kCodeQuestion - LOCODE)),
                    _mm256_set1_epi16(static_cast<std::int16_t>(N)),
                    _mm256_set1_epi16(static_cast<std::int16_t>(Encoding ? 1 : N - 1))};
  int J = 0;
  for (; J + 16 <= NCHAR; J += 16) codes16<Encoding>(LINE + J, q + J, k);
  if (J + 8 <= NCHAR) {
    codes8<Encoding>(LINE + J, q + J, k);
    J += 8;
  }
  for (; J < NCHAR; ++J) {
    const int w = shifted[LINE[J]];
    const int d = static_cast<int>(q[J]);
    LINE[J] = wrap[Encoding ? w + d : w - d];
  }
}

}  // namespace

void FastCipher::many_keys_draws(int n, int shuffled, std::int16_t NCHAR, std::uint32_t* to) {
  std::int32_t* const KEYS = bank_.KEYS;
  Lanes& lanes = *lanes_;
  const auto selector = static_cast<std::uint32_t>(KEYS[1]);
  fast::select_positions(selector, n, bank_.NSIZE, nullptr, lanes.chosen);
  // The lanes past the last draw take key 2 at rank 0 and are not used.
  for (int i = n; i < n + 8; ++i) lanes.chosen[i] = rules::kFirstGeneratorSeed;
  // Each draw's rank among the uses of its key in this record.
  {
    std::uint16_t* const __restrict ranks = lanes.ranks;
    std::uint16_t* const __restrict uses = lanes.uses;
    const std::uint32_t* const __restrict chosen = lanes.chosen;
    for (int i = 0; i < n; ++i) ranks[i] = uses[chosen[i]]++;
  }
  for (int i = n; i < n + 8; ++i) lanes.ranks[i] = 0;
  // The draws read the keys as the record found them; the keys move on only at the end.
  if (shuffled > 0) lanes_draws(to, shuffled, KEYS, lanes.chosen, lanes.ranks, NCHAR);
  lanes_draws(to + shuffled, NCHAR, KEYS, lanes.chosen + shuffled, lanes.ranks + shuffled,
              setup_.NRANGE);
  // Each key used u times moves on by 16807^u: key by key when the bank is small beside the
  // record, else at each key's first draw.
  auto advance = [&](int p) {
    KEYS[p] = static_cast<std::int32_t>(
        fast::mulmod(static_cast<std::uint32_t>(KEYS[p]), fast::kPowersOf16807.of[lanes.uses[p]]));
    lanes.uses[p] = 0;
  };
  if (bank_.NSIZE - 1 <= n) {
    for (int p = rules::kFirstGeneratorSeed; p <= bank_.NSIZE; ++p) advance(p);
  } else {
    for (int i = 0; i < n; ++i) {
      if (lanes.uses[lanes.chosen[i]] != 0) advance(static_cast<int>(lanes.chosen[i]));
    }
  }
  KEYS[1] = static_cast<std::int32_t>(fast::seed_after(selector, n));
}

void FastCipher::lanes_record(unsigned char* LINE, std::int16_t NCHAR) {
  const bool reshuffles = NCHAR >= 2 && shuffle_counts(NCHAR);
  const int shuffled = reshuffles ? NCHAR : 0;
  const int n = shuffled + NCHAR;
  Lanes& lanes = *lanes_;
  // Every draw of the record first (R - 1 at q) with the reshuffle's swaps, then the codes.
  std::uint32_t* const q = lanes.draws;
  std::int16_t* const POSTAB = state_.trans.POSTAB;
  if (bank_.NSIZE - 1 <= kFewKeys) {
    if (kind_ == 3) {
      few_keys_draws<3>(bank_.KEYS, bank_.NSIZE, n, shuffled, NCHAR, setup_.NRANGE, q, POSTAB);
    } else {
      few_keys_draws<1>(bank_.KEYS, bank_.NSIZE, n, shuffled, NCHAR, setup_.NRANGE, q, POSTAB);
    }
  } else {
    many_keys_draws(n, shuffled, NCHAR, q);
    reshuffle_swaps(POSTAB, q, 0, shuffled);
  }
  if (reshuffles) state_.trans.R = static_cast<std::int16_t>(q[NCHAR - 1] + 1);
  if (NCHAR >= 2 && swapped_ && !encoding_) swap_line(LINE, NCHAR);
  if (encoding_) {
    codes_pass<true>(LINE, NCHAR, q + shuffled, encode_code_, wrap_, setup_.LOCODE, setup_.NRANGE);
  } else {
    codes_pass<false>(LINE, NCHAR, q + shuffled, decode_code_, wrap_, setup_.LOCODE, setup_.NRANGE);
  }
  state_.R = static_cast<std::int16_t>(q[n - 1] + 1);
  if (NCHAR >= 2 && swapped_ && encoding_) swap_line(LINE, NCHAR);
  state_.KIND = folded_kind_;
}

#endif

}  // namespace mv5::cipher
