// The AVX2 path of the fast cipher: a record of kind 1 whose draws are worked eight at a time.
// A key's value after u uses is its seed times 16807^u modulo 2^31 - 1, so the record's draws
// need no chain: each draw's rank among its key's uses gives its power.
#include <cstring>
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

// Eight codes of the character pass: the code from the table (the draw's 1 and, decoding, NRANGE
// taken into account) with R - 1 added or taken away, lands in LOCODE..LOCODE+2*NRANGE-2 and is
// brought into the range by one subtraction of NRANGE.
template <bool Encoding>
__attribute__((target("avx2"))) inline void codes8(unsigned char* to, const unsigned char* from,
                                                   const std::int32_t* table, __m256i q,
                                                   __m256i top, __m256i nrange) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
  const __m256i w = _mm256_i32gather_epi32(table, _mm256_cvtepu8_epi32(bytes), 4);
  __m256i sum = Encoding ? _mm256_add_epi32(w, q) : _mm256_sub_epi32(w, q);
  sum = _mm256_sub_epi32(sum, _mm256_and_si256(_mm256_cmpgt_epi32(sum, top), nrange));
  const __m256i words = _mm256_packus_epi32(sum, sum);
  const __m256i packed = _mm256_packus_epi16(words, words);
  const __m256i low =
      _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(low));
}

template <bool Encoding>
__attribute__((target("avx2"))) void lanes_pass(unsigned char* LINE, int NCHAR,
                                                const std::int32_t* KEYS,
                                                const std::uint32_t* chosen,
                                                const std::uint16_t* ranks,
                                                const std::int32_t* table, int LOCODE, int N) {
  const __m256i range = _mm256_set1_epi64x(N);
  const __m256i top = _mm256_set1_epi32(LOCODE + N - 1);
  const __m256i nrange = _mm256_set1_epi32(N);
  int J = 0;
  for (; J + 8 <= NCHAR; J += 8) {
    codes8<Encoding>(LINE + J, LINE + J, table, draws8(KEYS, chosen + J, ranks + J, range), top,
                     nrange);
  }
  if (J < NCHAR) {
    // The last codes through a copy, so that nothing past the record is read or written.
    unsigned char tail[8] = {};
    const auto rest = static_cast<std::size_t>(NCHAR - J);
    std::memcpy(tail, LINE + J, rest);
    codes8<Encoding>(tail, tail, table, draws8(KEYS, chosen + J, ranks + J, range), top, nrange);
    std::memcpy(LINE + J, tail, rest);
  }
}

// Each draw's rank among the uses of its key in the record, for a bank of at most eight generator
// keys, eight draws at a time: lane j holds a 1 in the four bits of its key (key 2 in bits 0..3,
// key 9 in bits 28..31), and the sums of the lanes before j hold, in each key's four bits, the uses
// of that key among them (at most 7 of them, 8 with lane j: the four bits never overflow). The
// uses before the group are kept a key a lane. Lanes past the n-th draw count for no key. Leaves
// each key's uses in the record in uses[0..7].
__attribute__((target("avx2"))) void lanes_ranks(std::uint16_t* ranks, int n,
                                                 const std::uint32_t* chosen, std::uint32_t* uses) {
  const __m256i first = _mm256_set1_epi32(rules::kFirstGeneratorSeed);
  const __m256i nibble = _mm256_set1_epi32(15);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i lane_bits = _mm256_slli_epi32(lane, 2);
  const __m256i last = _mm256_set1_epi32(7);
  __m256i before = _mm256_setzero_si256();  // the uses of key 2 + k before the group, in lane k
  for (int i = 0; i < n; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chosen + i));
    const __m256i bits = _mm256_slli_epi32(_mm256_sub_epi32(p, first), 2);
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lane);
    const __m256i x = _mm256_and_si256(_mm256_sllv_epi32(one, bits), valid);
    // The sums up to and with each lane, within each half, then over the halves.
    __m256i sum = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 8));
    const __m256i low_total = _mm256_shuffle_epi32(sum, 0xFF);
    sum = _mm256_add_epi32(sum, _mm256_permute2x128_si256(low_total, low_total, 0x08));
    const __m256i earlier = _mm256_sub_epi32(sum, x);
    const __m256i in_group = _mm256_and_si256(_mm256_srlv_epi32(earlier, bits), nibble);
    const __m256i rank =
        _mm256_add_epi32(in_group, _mm256_permutevar8x32_epi32(before, _mm256_srli_epi32(bits, 2)));
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(rank, rank), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ranks + i), _mm256_castsi256_si128(words));
    const __m256i total = _mm256_permutevar8x32_epi32(sum, last);
    before =
        _mm256_add_epi32(before, _mm256_and_si256(_mm256_srlv_epi32(total, lane_bits), nibble));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(uses), before);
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

}  // namespace

void FastCipher::lanes_record(unsigned char* LINE, std::int16_t NCHAR) {
  const bool reshuffles = NCHAR >= 2 && shuffle_counts(NCHAR);
  const int shuffled = reshuffles ? NCHAR : 0;
  const int n = shuffled + NCHAR;
  std::int32_t* const KEYS = bank_.KEYS;
  Lanes& lanes = *lanes_;
  const auto selector = static_cast<std::uint32_t>(KEYS[1]);
  fast::select_positions(selector, n, bank_.NSIZE, nullptr, lanes.chosen);
  // The lanes past the last draw take key 2 at rank 0 and are not used.
  for (int i = n; i < n + 8; ++i) lanes.chosen[i] = rules::kFirstGeneratorSeed;
  // Each draw's rank among the uses of its key in this record.
  const int generators = bank_.NSIZE - 1;
  const bool few = generators <= 8;
  std::uint32_t few_uses[8];
  if (few) {
    lanes_ranks(lanes.ranks, n, lanes.chosen, few_uses);
  } else {
    std::uint16_t* const __restrict ranks = lanes.ranks;
    std::uint16_t* const __restrict uses = lanes.uses;
    const std::uint32_t* const __restrict chosen = lanes.chosen;
    for (int i = 0; i < n; ++i) ranks[i] = uses[chosen[i]]++;
  }
  for (int i = n; i < n + 8; ++i) lanes.ranks[i] = 0;
  // The draws read the keys as the record found them; the keys move on only at the end.
  if (reshuffles) {
    lanes_draws(lanes.shuffle_draws, NCHAR, KEYS, lanes.chosen, lanes.ranks, NCHAR);
    std::int16_t* const POSTAB = state_.trans.POSTAB;
    std::int16_t* const from_one = POSTAB + 1;  // indexed by R - 1
    for (int J = 1; J <= NCHAR; ++J) std::swap(from_one[lanes.shuffle_draws[J - 1]], POSTAB[J]);
    state_.trans.R = static_cast<std::int16_t>(lanes.shuffle_draws[NCHAR - 1] + 1);
  }
  if (NCHAR >= 2 && swapped_ && !encoding_) swap_line(LINE, NCHAR);
  const int N = setup_.NRANGE;
  const std::uint32_t* const chosen = lanes.chosen + shuffled;
  const std::uint16_t* const ranks = lanes.ranks + shuffled;
  if (encoding_) {
    lanes_pass<true>(LINE, NCHAR, KEYS, chosen, ranks, lanes.code, setup_.LOCODE, N);
  } else {
    lanes_pass<false>(LINE, NCHAR, KEYS, chosen, ranks, lanes.code, setup_.LOCODE, N);
  }
  // The pass's last draw once more, for R.
  const std::uint32_t last = fast::mulmod(static_cast<std::uint32_t>(KEYS[chosen[NCHAR - 1]]),
                                          fast::kPowersOf16807.of[ranks[NCHAR - 1] + 1]);
  state_.R = static_cast<std::int16_t>(nrange_.scale(last) + 1);
  if (NCHAR >= 2 && swapped_ && encoding_) swap_line(LINE, NCHAR);
  // Each key used u times moves on by 16807^u: key by key when the bank is small beside the
  // record, else at each key's first draw.
  auto advance = [&](int p) {
    KEYS[p] = static_cast<std::int32_t>(
        fast::mulmod(static_cast<std::uint32_t>(KEYS[p]), fast::kPowersOf16807.of[lanes.uses[p]]));
    lanes.uses[p] = 0;
  };
  if (few) {
    for (int k = 0; k < generators; ++k) {
      std::int32_t& key = KEYS[rules::kFirstGeneratorSeed + k];
      key = static_cast<std::int32_t>(
          fast::mulmod(static_cast<std::uint32_t>(key), fast::kPowersOf16807.of[few_uses[k]]));
    }
  } else if (generators <= n) {
    for (int p = rules::kFirstGeneratorSeed; p <= bank_.NSIZE; ++p) advance(p);
  } else {
    for (int i = 0; i < n; ++i) {
      if (lanes.uses[lanes.chosen[i]] != 0) advance(static_cast<int>(lanes.chosen[i]));
    }
  }
  KEYS[1] = static_cast<std::int32_t>(fast::seed_after(selector, n));
  state_.KIND = folded_kind_;
}

#endif

}  // namespace mv5::cipher
