// The keystream's small rules, each written once: which generator a kind draws with, the
// generators' moduli and multipliers, and the counters of the position table. The reference
// routines, the fast cipher and the jumped forms all take them from here, so that no two of
// them can come to disagree on one.
//
// Like the values in format.h, every rule here is part of the coded-file format: a file decodes
// only under the same rules it was encoded with.
#pragma once

#include <cstdint>

#include "format.h"

namespace mv5::cipher::rules {

// ---- The kind -------------------------------------------------------------------------------

// KIND above 3 is folded into 1..3 by the first draw, and the folded value is what the run's
// state holds from then on; kinds of 3 or below are kept as they are.
constexpr std::int16_t fold_kind(std::int16_t KIND) {
  return KIND > 3 ? static_cast<std::int16_t>(KIND % 3 + 1) : KIND;
}

// The generator a kind draws with after its folding: 2 (RANDJ2), 3 (RANDJ4), and 1 (RANDJ3)
// for every other, kinds below 1 included.
constexpr int generator_of(std::int16_t KIND) {
  const std::int16_t folded = fold_kind(KIND);
  return folded == 2 || folded == 3 ? folded : 1;
}

// ---- The selector ------------------------------------------------------------------------------

// Every draw first chooses the generator seed it advances, with RANDJ3 on KEYS(1): a value in
// 1..NSIZE-1 that counts from KEYS(2), so that KEYS(1) is never a generator seed.
inline constexpr int kFirstGeneratorSeed = 2;
constexpr std::int16_t selector_range(std::int16_t NSIZE) {
  return static_cast<std::int16_t>(NSIZE - (kFirstGeneratorSeed - 1));
}

// ---- RANDJ3: kind 1, and the selector of every draw ------------------------------------------

// The minimal standard Lehmer generator. The modulus is prime and the multiplier a primitive
// root of it, so a seed in 1..M-1 never reaches 0 and runs through every value before it repeats.
inline constexpr std::int32_t kRandj3Multiplier = 16807;
inline constexpr std::int32_t kRandj3Modulus = 2147483647;  // 2^31 - 1

// ---- RANDJ2: kind 2 --------------------------------------------------------------------------

// A negative half takes part as its magnitude plus one, so -1 counts as 2 and -32768 as 32769.
constexpr std::int32_t randj2_part(std::int32_t half) { return half < 0 ? -half + 1 : half; }

// Each part is doubled and brought back by one subtraction of this; the sum of the two doubled
// parts by one subtraction of kRandj2SumFold before its own doubling.
inline constexpr std::int32_t kRandj2DoubleModulus = 32767;
inline constexpr std::int32_t kRandj2SumFold = 32768;

// Doubling with at most one reduction: for a part of at most 32769 the result is 1..32771, and
// never 0 for a positive part.
constexpr std::int32_t randj2_double(std::int32_t x) {
  x *= 2;
  return x > kRandj2DoubleModulus ? x - kRandj2DoubleModulus : x;
}

// The largest part after its doubling (of -32768, that is 32769), and the largest sum of two.
inline constexpr std::int32_t kRandj2MaxDoubled = randj2_double(randj2_part(-32768));
inline constexpr std::int32_t kRandj2MaxSum = 2 * kRandj2MaxDoubled;

// ---- RANDJ4: kind 3 --------------------------------------------------------------------------

// Each half its own multiplicative step: half (a), the low-order bits, by 182 modulo 32749, half
// (b) by 180 modulo 32717. Both moduli are prime, so a half that is no multiple of its modulus
// never becomes one.
inline constexpr std::int32_t kRandj4MultiplierA = 182;
inline constexpr std::int32_t kRandj4ModulusA = 32749;
inline constexpr std::int32_t kRandj4MultiplierB = 180;
inline constexpr std::int32_t kRandj4ModulusB = 32717;

// Unlike RANDJ2, a negative half takes part as its bare magnitude.
constexpr std::int32_t randj4_part(std::int32_t half) { return half < 0 ? -half : half; }

// Halves are at most 32768 in magnitude, so the sum of the two products, from which the draw's
// value comes, is at most this (below 2^24).
inline constexpr std::int32_t kRandj4MaxSum = (kRandj4MultiplierA + kRandj4MultiplierB) * 32768;

// ---- The position table's counters -----------------------------------------------------------

// SHCNT and SHLEN hold this until the first SHUFFL sets up the table. SHCNT also reaches it after
// 10000 records of equal length, so the next record starts again from the identity on all 512
// entries: the counter never passes 9999 and its 16 bits never overflow.
inline constexpr std::int16_t kNoTable = 9999;

// Every NSHUF-th record of a run of equal length reshuffles the table. The configuration
// refuses NSHUF 0; it acts as 1 here so that the remainder is always defined. The counter is
// never negative, so a negative NSHUF acts as its magnitude.
constexpr int reshuffle_every(std::int16_t NSHUF) {
  return NSHUF == 0 ? 1 : NSHUF < 0 ? -NSHUF : NSHUF;
}

// SHUFFL's step of its counters for a record of NCHAR characters (2..512): on the first record,
// or on a change of length, the count starts again at 0 with the record's length; otherwise it
// goes up by one.
struct CounterStep {
  int reset = 0;            // POSTAB(1..reset) go back to the identity first: 0, NCHAR or 512
  bool reshuffles = false;  // the record reshuffles the table, with NCHAR draws
};

constexpr CounterStep step_counters(std::int16_t& SHCNT, std::int16_t& SHLEN, std::int16_t NCHAR,
                                    int every) {
  CounterStep step;
  if (SHCNT == kNoTable) {
    // All 512 entries: those above NCHAR hold 0 before the first table.
    SHCNT = -1;
    SHLEN = NCHAR;
    step.reset = kLineSize;
  }
  if (NCHAR != SHLEN) {
    // Entries above NCHAR keep what an earlier, longer record left; a longer record is itself a
    // change of length and resets them before they are used.
    SHCNT = -1;
    SHLEN = NCHAR;
    step.reset = NCHAR;
  }
  ++SHCNT;
  // The first record of every run of equal length reshuffles: its count is 0.
  step.reshuffles = SHCNT % every == 0;
  return step;
}

}  // namespace mv5::cipher::rules
