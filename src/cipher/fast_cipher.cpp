#include "cipher/fast_cipher.h"

#include <cassert>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cipher/avx2_lanes.h"
#include "cipher/fast_selector.h"
#include "cipher/generators.h"
#include "cipher/rules.h"
#include "cipher/transposition.h"

namespace mv5::cipher {

namespace {

using fast::kModulus;
using fast::Reciprocal;
using fast::Scale;
using fast::step16807;
using rules::kRandj4ModulusA;
using rules::kRandj4ModulusB;
using rules::kRandj4MultiplierA;
using rules::kRandj4MultiplierB;

// Marks in the code tables, below every code they hold (-1 at the least), so that one test
// catches both a stand-in outside the range and the end of the character pass.
constexpr std::int16_t kSpecial = -100;
constexpr std::int16_t kStandIn = -200;
constexpr std::int16_t kLineEndMark = -300;

// A seed whose two halves, read as signed 16-bit values, are both 1..32767: the case in which
// RANDJ2 and RANDJ4 neither take a magnitude nor reset. A half of 0 borrows when 0x10001 is
// subtracted and so sets its sign bit; a half of 0x8000 or more has it set already. A borrow
// out of half (a) only happens when half (a) is 0, which is caught by then.
inline bool halves_positive(std::uint32_t u) { return ((u | (u - 0x10001u)) & 0x80008000u) == 0; }

// RANDJ4's two steps for every half of 0..32767: (182 a) mod 32749 and (180 b) mod 32717.
// The sum of the products, below 2^24, is reduced through a reciprocal (fast_math.h).
static_assert(rules::kRandj4MaxSum < (1 << 24));

struct Randj4Steps {
  std::uint16_t a[32768];
  std::uint16_t b[32768];
};

const Randj4Steps& randj4_steps() {
  static const Randj4Steps steps = [] {
    Randj4Steps s{};
    for (std::uint32_t h = 0; h < 32768; ++h) {
      s.a[h] = static_cast<std::uint16_t>(kRandj4MultiplierA * h % kRandj4ModulusA);
      s.b[h] = static_cast<std::uint16_t>(kRandj4MultiplierB * h % kRandj4ModulusB);
    }
    return s;
  }();
  return steps;
}

// RANDJ2 on a seed with no zero half. A half takes part as itself when positive and as its
// magnitude plus one when negative, then doubled with one reduction: a function of its 16 bits,
// 1..32771, which a table gives without a test for the sign. The sum d of the two is at most
// 2 * 32771, and the new half (b) is d, less 32768 above 32768, doubled with one reduction.
// Neither new half is ever 0, so a seed without a zero half never gets one: such a bank stays
// clean. (The half (b) is worked out rather than looked up: a second table of 128 KiB would cost
// the draw more in cache misses than the three instructions it saves.)
constexpr std::uint32_t kMaxSumOfHalves = rules::kRandj2MaxSum;

struct Randj2Steps {
  std::uint16_t doubled[65536];  // by the half's 16 bits; [0] unused
};

const Randj2Steps& randj2_steps() {
  static const Randj2Steps steps = [] {
    Randj2Steps s{};
    for (std::uint32_t h = 1; h < 65536; ++h) {
      const auto half = static_cast<std::int16_t>(static_cast<std::uint16_t>(h));
      s.doubled[h] = static_cast<std::uint16_t>(rules::randj2_double(rules::randj2_part(half)));
    }
    return s;
  }();
  return steps;
}

// Whether one of the n bytes at p is below 14, as the codes 10 and 13 are. Sixteen bytes at a
// time where the machine has the vectors (a byte is below 14 when its minimum with 13 is
// itself; the last sixteen taken again with some looked at already), else eight at a time, by
// the borrow that a byte below 14 sets in its top bit when 14 is taken from it (a byte with its
// top bit set is left out by the mask with ~x). A borrow only ever runs on from a byte that is
// below 14 itself, so the test says yes exactly when such a byte is there.
inline bool has_byte_below_14(const unsigned char* p, int n) {
#ifdef __SSE2__
  if (n >= 16) {
    const __m128i thirteen = _mm_set1_epi8(13);
    auto low = [&](const unsigned char* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_cmpeq_epi8(_mm_min_epu8(v, thirteen), v);
    };
    __m128i seen = low(p + n - 16);
    for (int i = 0; i + 16 < n; i += 16) seen = _mm_or_si128(seen, low(p + i));
    return _mm_movemask_epi8(seen) != 0;
  }
#endif
  constexpr std::uint64_t kFourteens = 0x0E0E0E0E0E0E0E0Eu;
  constexpr std::uint64_t kTopBits = 0x8080808080808080u;
  if (n < 8) {
    bool low = false;
    for (int i = 0; i < n; ++i) low = low || p[i] < 14;
    return low;
  }
  std::uint64_t seen = 0;
  std::uint64_t x = 0;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::memcpy(&x, p + i, sizeof x);
    seen |= (x - kFourteens) & ~x;
  }
  if (i < n) {  // the last eight bytes, some of them looked at already
    std::memcpy(&x, p + n - 8, sizeof x);
    seen |= (x - kFourteens) & ~x;
  }
  return (seen & kTopBits) != 0;
}

// 0, 1, ..., 512: the position table as a reset leaves it, copied rather than counted out.
struct Identity {
  std::int16_t at[kLineSize + 1];
};

const Identity& identity() {
  static const Identity table = [] {
    Identity t{};
    for (int i = 0; i <= kLineSize; ++i) t.at[i] = static_cast<std::int16_t>(i);
    return t;
  }();
  return table;
}

// RANDJ2's doubling with one reduction, for x in 1..32767 (and for the folded sum, 1..32768).
inline std::uint32_t double_reduce(std::uint32_t x) {
  return static_cast<std::uint32_t>(rules::randj2_double(static_cast<std::int32_t>(x)));
}

}  // namespace

bool FastCipher::serves(const CipherSetup& setup, const KeyBank& bank) {
  return bank.NSIZE >= kMinDrawKeys && bank.NSIZE <= kMaxKeys &&
         (setup.MODE == 'E' || setup.MODE == 'D') && setup.LOCODE >= 0 && setup.HICODE <= 255 &&
         setup.LOCODE <= setup.HICODE && setup.NRANGE == setup.HICODE - setup.LOCODE + 1 &&
         setup.NRANG2 == 2 * setup.NRANGE;
}

FastCipher::FastCipher(const CipherSetup& setup, CipherState& state, KeyBank& bank,
                       NoticeSink& sink)
    : setup_(setup), state_(state), bank_(bank), sink_(sink) {
  assert(serves(setup, bank));
  folded_kind_ = rules::fold_kind(state.KIND);
  kind_ = rules::generator_of(state.KIND);
  encoding_ = setup.MODE == 'E';
  swapped_ = setup.TRANSP == 'Y';
  every_ = rules::reshuffle_every(setup.NSHUF);
  auto range_of = [](int r) {
    return Range{Scale::of(static_cast<std::uint32_t>(r)),
                 Reciprocal::of(static_cast<std::uint32_t>(r)), static_cast<std::int16_t>(r)};
  };
  nrange_ = range_of(setup.NRANGE);
  for (int n = 0; n <= kLineSize; ++n) lengths_[n] = range_of(n < 1 ? 1 : n);
  stand_in_ = kCodeQuestion - setup.LOCODE;
  const bool stand_in_outside = stand_in_ < 0 || stand_in_ >= setup.NRANGE;
  only_line_ends_marked_ = !stand_in_outside;
  for (int c = 0; c < 256; ++c) {
    int code = c;
    if (code > setup.HICODE) code = kCodeQuestion;
    if (code < setup.LOCODE) code = kCodeQuestion;
    if (code == kCodeQuestion && stand_in_outside) {
      encode_code_[c] = decode_code_[c] = decode_code_unreduced_[c] = kStandIn;
    } else {
      encode_code_[c] = static_cast<std::int16_t>(code + 1);
      decode_code_[c] = static_cast<std::int16_t>(code - 1 + setup.NRANGE);
      decode_code_unreduced_[c] = static_cast<std::int16_t>(code - 1 + 2 * setup.NRANGE);
    }
  }
  // RANDJ2's sums d of two halves after their doubling, reduced by NRANGE.
  if (kind_ == 2) {
    // Counted up rather than divided: the table is made for every file of a run.
    by_nrange_.resize(kMaxSumOfHalves + 1);
    std::uint32_t r = 0;
    for (std::uint32_t d = 0; d <= kMaxSumOfHalves; ++d) {
      by_nrange_[d] = static_cast<std::uint8_t>(r);
      if (++r == static_cast<std::uint32_t>(setup.NRANGE)) r = 0;
    }
  }
  // The correction by NRANGE as a table: every sum the pass forms lies in
  // LOCODE..LOCODE+3*NRANGE-1, and LOCODE + NRANGE is at most 256.
  for (int i = 0; i < kWrapSize; ++i) {
    const int out = i >= setup.LOCODE ? setup.LOCODE + (i - setup.LOCODE) % setup.NRANGE : i;
    wrap_[i] = static_cast<unsigned char>(out);
  }
  for (std::int16_t* table : {encode_code_, decode_code_, decode_code_unreduced_}) {
    table[kCodeCR] = table[kCodeLF] = kLineEndMark;
  }
  if (simd::path() == simd::Path::kAvx2 && (kind_ == 1 || kind_ == 3) && only_line_ends_marked_) {
    lanes_ = std::make_unique<Lanes>();
  }
}

bool FastCipher::halves_reduced() const {
  // Kind 3 on a clean bank: each half below its modulus, as it is from a key's first use on.
  for (int p = 2; p <= bank_.NSIZE; ++p) {
    const auto u = static_cast<std::uint32_t>(bank_.KEYS[p]);
    if ((u & 0xFFFFu) >= static_cast<std::uint32_t>(kRandj4ModulusA) ||
        (u >> 16) >= static_cast<std::uint32_t>(kRandj4ModulusB)) {
      return false;
    }
  }
  return true;
}

bool FastCipher::clean_bank() const {
  // Kind 1: every generator key in 1..2^31-2, which its steps never leave. Kind 2: no zero half
  // (see randj2_steps()). Kind 3: both halves in 1..32767 and no multiple of their prime
  // modulus, which theirs never leave.
  for (int p = 2; p <= bank_.NSIZE; ++p) {
    const auto u = static_cast<std::uint32_t>(bank_.KEYS[p]);
    if (kind_ == 1) {
      if (u - 1u >= kModulus - 1u) return false;
    } else if (kind_ == 2) {
      if ((u & 0xFFFFu) == 0 || (u >> 16) == 0) return false;
    } else {
      const std::uint32_t a = u & 0xFFFFu, b = u >> 16;
      if (!halves_positive(u) || a % kRandj4ModulusA == 0 || b % kRandj4ModulusB == 0) return false;
    }
  }
  return true;
}

std::int16_t FastCipher::slow_draw(int p, std::int16_t range) {
  // What RANDJ1 does after its selector draw, for a key that meets a reset: the zero-seed lines
  // first, then the generator with its own notices.
  std::int32_t& key = bank_.KEYS[p];
  if (key == 0) sink_.notice(Notice::kRandj1ZeroSeed, static_cast<std::int16_t>(p), bank_.NSIZE);
  std::int16_t R = 0;
  switch (kind_) {
    case 2:
      RANDJ2(key, range, R, sink_);
      break;
    case 3:
      RANDJ4(key, range, R, sink_);
      break;
    default:
      RANDJ3(key, range, R, sink_);
      break;
  }
  return R;
}

// K is the kind, plus 10 when the bank is known to be clean: then no key can meet a reset
// (kinds 1 and 3: cipher/jump.h; kind 2: randj2_steps()) and the draws skip the test for one.
// Kind 2 in the character pass, whose range is NRANGE, takes the remainder of the sum d from
// the table of remainders by NRANGE (ByTable): a load instead of a product, off the chain from
// one use of a key to the next.
template <int K, bool ByTable>
inline std::uint32_t FastCipher::draw(int p, std::int32_t* KEYS, const Range& range) {
  constexpr bool kChecked = K < 10;
  const std::int32_t key = KEYS[p];
  if constexpr (K % 10 == 1) {
    // A key of 2^31-1 steps to 0 here without a notice, as in RANDJ3; the next use resets it.
    if (kChecked && key < 1) return static_cast<std::uint32_t>(slow_draw(p, range.value) - 1);
    const std::uint32_t next = step16807(static_cast<std::uint32_t>(key));
    KEYS[p] = static_cast<std::int32_t>(next);
    return range.scale(next);
  } else if constexpr (K % 10 == 3) {
    const auto u = static_cast<std::uint32_t>(key);
    if (kChecked && !halves_positive(u))
      return static_cast<std::uint32_t>(slow_draw(p, range.value) - 1);
    // Both products are below 182 * 32768, their sum below 2^24: within the reciprocal's reach.
    // The reduced halves come from tables of the two steps, a load each instead of a remainder.
    const std::uint32_t a = u & 0xFFFFu, b = u >> 16;
    const Randj4Steps& steps = randj4_steps();
    KEYS[p] = static_cast<std::int32_t>((std::uint32_t{steps.b[b]} << 16) | steps.a[a]);
    return range.recip.remainder(kRandj4MultiplierA * a + kRandj4MultiplierB * b);
  } else {
    const auto u = static_cast<std::uint32_t>(key);
    std::uint32_t a = 0, b = 0;  // the halves' parts after their doubling
    if constexpr (K == 12) {
      // No zero half: the parts of negative halves too come from the table.
      const Randj2Steps& steps = randj2_steps();
      a = steps.doubled[u & 0xFFFFu];
      b = steps.doubled[u >> 16];
    } else {
      if (!halves_positive(u)) return static_cast<std::uint32_t>(slow_draw(p, range.value) - 1);
      a = double_reduce(u & 0xFFFFu);
      b = double_reduce(u >> 16);
    }
    const std::uint32_t d = a + b;
    std::uint32_t c = d > rules::kRandj2SumFold ? d - rules::kRandj2SumFold : d;
    c = double_reduce(c);
    KEYS[p] = static_cast<std::int32_t>(((c & 0xFFFFu) << 16) | b);
    if constexpr (ByTable) return by_nrange_[d];
    return range.recip.remainder(d);
  }
}

// The key is stepped as in draw<11> but left as hi + lo, below M + 2^15: the reduced key or the
// reduced key plus M, never a multiple of M. The next step takes it as it is (16807 times it
// is still below 2^46), and the scaling of it is exact as well (fast_math.h: the error term
// stays below 2^-32 for any value below 2^32), giving R - 1, or R - 1 + range for a key above
// M. reduce_keys() brings the bank back to its reduced keys.
inline std::uint32_t FastCipher::draw_unreduced(int p, std::int32_t* KEYS, const Range& range) {
  const std::uint64_t x = std::uint64_t{static_cast<std::uint32_t>(KEYS[p])} * fast::kMultiplier;
  const std::uint32_t t =
      static_cast<std::uint32_t>(x & kModulus) + static_cast<std::uint32_t>(x >> 31);
  KEYS[p] = static_cast<std::int32_t>(t);
  return range.scale(t);
}

[[gnu::always_inline]] inline void FastCipher::reduce_keys() {
  // An unreduced key above M is at least M + 1 = 2^31, so its sign bit is set: taking M from
  // exactly those keys reduces them, and leaves a reduced key as it is, so that the last four
  // keys may be taken again with the four before them.
  std::int32_t* const keys = bank_.KEYS + 2;
  const int n = bank_.NSIZE - 1;
  auto reduce = [](std::int32_t k) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(k) -
                                     (static_cast<std::uint32_t>(k >> 31) & kModulus));
  };
#ifdef __SSE2__
  if (n >= 4) {
    const __m128i m = _mm_set1_epi32(static_cast<int>(kModulus));
    auto reduce4 = [&](std::int32_t* at) {
      const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                       _mm_sub_epi32(k, _mm_and_si128(_mm_srai_epi32(k, 31), m)));
    };
    for (int i = 0; i + 4 <= n; i += 4) reduce4(keys + i);
    reduce4(keys + n - 4);
    return;
  }
#endif
  for (int i = 0; i < n; ++i) keys[i] = reduce(keys[i]);
}

bool FastCipher::shuffle_counts(std::int16_t NCHAR) {
  Transposition& t = state_.trans;
  const rules::CounterStep step = rules::step_counters(t.SHCNT, t.SHLEN, NCHAR, every_);
  if (step.reset > 0) {
    std::memcpy(t.POSTAB + 1, identity().at + 1,
                static_cast<std::size_t>(step.reset) * sizeof(std::int16_t));
  }
  return step.reshuffles;
}

template <int K>
[[gnu::always_inline]] inline void FastCipher::reshuffle(std::int16_t NCHAR,
                                                         const std::uint64_t* positions) {
  // Locals, so that the stores into the table cannot be taken to change them.
  const Range range = lengths_[NCHAR];
  std::int32_t* const KEYS = bank_.KEYS;
  std::int16_t* const POSTAB = state_.trans.POSTAB;
  std::int16_t* const from_one = POSTAB + 1;  // indexed by R - 1
  std::uint32_t q = 0;                        // R - 1
#pragma GCC unroll 4
  for (int J = 1; J <= NCHAR; ++J) {
    q = draw<K>(static_cast<int>(positions[J - 1]), KEYS, range);
    std::swap(from_one[q], POSTAB[J]);
  }
  state_.trans.R = static_cast<std::int16_t>(q + 1);
}

template <int K, bool Encoding>
[[gnu::always_inline]] inline int FastCipher::pass(const std::uint64_t* positions,
                                                   unsigned char* LINE, int NCHAR) {
  // Locals, so that the stores into LINE, which may alias anything, cannot be taken to change
  // them: the tables stay in registers.
  const int N = setup_.NRANGE;
  const int LOCODE = setup_.LOCODE;
  const Range range = nrange_;
  std::int32_t* const KEYS = bank_.KEYS;
  const unsigned char* const wrap = wrap_;
  // The code with LOCODE and the draw's 1 already taken into account (see the constructor).
  // With v = c - LOCODE in 0..N-1 and R = q + 1 in 1..N, the sum with 2 * NRANGE added is
  // v + R or v - R brought back into 0..N-1 by one correction; w holds v + LOCODE + 1 when
  // encoding and v + LOCODE - 1 + N when decoding, so that w + q or w - q lies in
  // LOCODE..HICODE+N, where the wrap table makes the correction.
  const std::int16_t* const shifted = Encoding ? encode_code_ : decode_code_;
  int q = state_.R - 1;  // R - 1
  int J = 0;
  // A line without a code 10 or 13, when the stand-in lies inside the range, holds no mark:
  // every code takes the plain step, and the test for a mark is left out. (A line with some
  // other code below 14 takes the general loop, which gives the same.) The codes are then all
  // positive and w - q never negative, so the sums are worked unsigned.
  if (only_line_ends_marked_ && !has_byte_below_14(LINE, NCHAR)) {
    if constexpr (K == 11) {
      // Kind 1 on a clean bank: the keys are left unreduced, so that the draw's R - 1 may be
      // NRANGE too large; the decoding codes carry one NRANGE more, and the wrap table reaches
      // far enough to take both.
      const auto* const plain =
          reinterpret_cast<const std::uint16_t*>(Encoding ? encode_code_ : decode_code_unreduced_);
      std::uint32_t last = 0;
#pragma GCC unroll 4
      for (; J < NCHAR; ++J) {
        const std::uint32_t v = plain[LINE[J]];
        last = draw_unreduced(static_cast<int>(positions[J]), KEYS, range);
        LINE[J] = wrap[Encoding ? v + last : v - last];
      }
      reduce_keys();
      if (J > 0) q = static_cast<int>(last >= static_cast<std::uint32_t>(N) ? last - N : last);
      state_.R = static_cast<std::int16_t>(q + 1);
      return J;
    }
    const auto* const plain = reinterpret_cast<const std::uint16_t*>(shifted);
    std::uint32_t last = 0;
#pragma GCC unroll 4
    for (; J < NCHAR; ++J) {
      const std::uint32_t v = plain[LINE[J]];
      last = draw<K, K % 10 == 2>(static_cast<int>(positions[J]), KEYS, range);
      LINE[J] = wrap[Encoding ? v + last : v - last];
    }
    if (J > 0) q = static_cast<int>(last);
    state_.R = static_cast<std::int16_t>(q + 1);
    return J;
  }
  for (; J < NCHAR; ++J) {
    const int w = shifted[LINE[J]];
    if (w < kSpecial) [[unlikely]] {
      if (w == kLineEndMark) break;
      // The stand-in 63 lies outside the range: the general remainder, truncated toward zero
      // as the 16-bit arithmetic has it, since the sum may then be negative.
      q = static_cast<int>(draw<K, K % 10 == 2>(static_cast<int>(positions[J]), KEYS, range));
      const int R = q + 1;
      const int s = stand_in_ + 2 * N + (Encoding ? R : -R);
      const int m = s >= 0
                        ? static_cast<int>(range.recip.remainder(static_cast<std::uint32_t>(s)))
                        : -static_cast<int>(range.recip.remainder(static_cast<std::uint32_t>(-s)));
      LINE[J] = static_cast<unsigned char>(m + LOCODE);
      continue;
    }
    q = static_cast<int>(draw<K, K % 10 == 2>(static_cast<int>(positions[J]), KEYS, range));
    LINE[J] = wrap[Encoding ? w + q : w - q];
  }
  state_.R = static_cast<std::int16_t>(q + 1);
  return J;
}

template <int K>
void FastCipher::transform_kind(unsigned char* LINE, std::int16_t NCHAR) {
#ifdef MV5_SIMD_AVX2
  if constexpr (K == 11) {
    if (lanes_ && NCHAR >= 1 && !has_byte_below_14(LINE, NCHAR)) {
      lanes_record(LINE, NCHAR);
      return;
    }
  } else if constexpr (K == 13) {
    if (lanes_ && NCHAR >= 1 && bank_.NSIZE - 1 <= kFewKeys && halves_reduced() &&
        !has_byte_below_14(LINE, NCHAR)) {
      lanes_record(LINE, NCHAR);
      return;
    }
  }
#endif
  // The record's selector draws first, all of them: those of a reshuffle, then one per position
  // (fewer are used when a code 10 or 13 ends the pass).
  const bool reshuffles = NCHAR >= 2 && shuffle_counts(NCHAR);
  const int planned = (reshuffles ? NCHAR : 0) + (NCHAR >= 1 ? NCHAR : 0);
  const auto selector = static_cast<std::uint32_t>(bank_.KEYS[1]);
  if (planned > 0) fast::select_positions_wide(selector, planned, bank_.NSIZE, positions_);
  int used = 0;
  if (reshuffles) {
    reshuffle<K>(NCHAR, positions_);
    used = NCHAR;
  }
  if (NCHAR >= 2 && swapped_ && !encoding_) swap_line(LINE, NCHAR);
  if (NCHAR >= 1) {
    used += encoding_ ? pass<K, true>(positions_ + used, LINE, NCHAR)
                      : pass<K, false>(positions_ + used, LINE, NCHAR);
  }
  if (NCHAR >= 2 && swapped_ && encoding_) swap_line(LINE, NCHAR);
  if (used > 0) {
    bank_.KEYS[1] = static_cast<std::int32_t>(fast::seed_after(selector, used));
    state_.KIND = folded_kind_;
  }
}

void FastCipher::transform(unsigned char* LINE, std::int16_t NCHAR) {
  assert(NCHAR <= kLineSize);
  // A selector seed outside 1..2^31-2 meets a reset within its next two draws; the record that
  // may meet it runs through CIPREC, which writes the notice in its place.
  if (static_cast<std::uint32_t>(bank_.KEYS[1]) - 1u >= kModulus - 1u) {
    CIPREC(LINE, NCHAR, setup_, state_, bank_, sink_);
    return;
  }
  // Once every key has been used the bank is mostly clean for good; it is looked at again
  // every 256 records until it is.
  if (!clean_ && --until_check_ <= 0) {
    until_check_ = 256;
    clean_ = clean_bank();
  }
  switch (kind_ + (clean_ ? 10 : 0)) {
    case 2:
      transform_kind<2>(LINE, NCHAR);
      break;
    case 3:
      transform_kind<3>(LINE, NCHAR);
      break;
    case 12:
      transform_kind<12>(LINE, NCHAR);
      break;
    case 11:
      transform_kind<11>(LINE, NCHAR);
      break;
    case 13:
      transform_kind<13>(LINE, NCHAR);
      break;
    default:
      transform_kind<1>(LINE, NCHAR);
      break;
  }
}

}  // namespace mv5::cipher
