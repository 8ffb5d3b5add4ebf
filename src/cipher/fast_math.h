// Exact integer arithmetic for the fast keystream: the RANDJ3 step modulo 2^31 - 1 by shifts and
// adds, the scaling floor(s * range / (2^31 - 1)) by one multiplication, and remainders by a
// small divisor through a precomputed reciprocal. Every routine here gives exactly the value of
// the plain division it replaces, over the domain stated with it; the reasons are given beside
// each, and the tests check the breakpoints on which each of them could go wrong.
#pragma once

#include <cstdint>

#include "cipher/rules.h"

namespace mv5::cipher::fast {

// The 128-bit product of two 64-bit values; the compiler's extension, one instruction on 64-bit
// machines.
__extension__ typedef unsigned __int128 u128;

// RANDJ3's modulus 2^31 - 1 and multiplier, unsigned, as the routines below work them.
inline constexpr std::uint32_t kModulus = rules::kRandj3Modulus;
inline constexpr std::uint32_t kMultiplier = rules::kRandj3Multiplier;
static_assert(kModulus == (1u << 31) - 1, "the folds below take the modulus to be 2^31 - 1");

// (16807 * s) mod (2^31 - 1), for s in 0..2^31 - 1.
// x = 16807 s < 2^46. Writing x = hi * 2^31 + lo and 2^31 = M + 1 gives x = hi * M + hi + lo, so
// x is congruent to hi + lo, and hi + lo < 2^15 + 2^31 < 2M: one conditional subtraction of M
// leaves the remainder in 0..M-1.
inline std::uint32_t step16807(std::uint32_t s) {
  const std::uint64_t x = static_cast<std::uint64_t>(s) * kMultiplier;
  std::uint32_t t = static_cast<std::uint32_t>(x & kModulus) + static_cast<std::uint32_t>(x >> 31);
  return t >= kModulus ? t - kModulus : t;
}

// (a * b) mod (2^31 - 1) for a, b in 0..2^31 - 2: the same fold, applied twice since the
// product reaches 2^62. Used only to jump ahead, never per character.
constexpr std::uint32_t mulmod(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t x = static_cast<std::uint64_t>(a) * b;
  std::uint64_t t = (x & kModulus) + (x >> 31);  // < 2^32
  t = (t & kModulus) + (t >> 31);                // <= M + 1
  return static_cast<std::uint32_t>(t >= kModulus ? t - kModulus : t);
}

// m^e mod (2^31 - 1), by squaring.
inline std::uint32_t powmod(std::uint32_t m, std::uint64_t e) {
  std::uint32_t result = 1;
  while (e != 0) {
    if ((e & 1) != 0) result = mulmod(result, m);
    m = mulmod(m, m);
    e >>= 1;
  }
  return result;
}

// floor(s * range / (2^31 - 1)) for every s in 0..2^31 - 1 and range in 1..32767, as the high
// half of one 64 x 64 bit product.
//
// With c = floor(range * 2^64 / M) + 1 = range * 2^64 / M + e, 0 < e <= 1 (range * 2^64 is never
// a multiple of the prime M), s * c / 2^64 = s * range / M + s * e / 2^64. The second term is
// below 2^-33. The first is q + t / M with t = (s * range) mod M <= M - 1, so its distance to
// q + 1 is at least 1 / M > 2^-31. Adding less than 2^-33 cannot reach q + 1: the floor is q.
struct Scale {
  std::uint64_t c = 0;

  static Scale of(std::uint32_t range) {
    const u128 wide = static_cast<u128>(range) << 64;
    return {static_cast<std::uint64_t>(wide / kModulus) + 1};
  }
  std::uint32_t operator()(std::uint32_t s) const {
    return static_cast<std::uint32_t>((static_cast<u128>(s) * c) >> 64);
  }
};

// Quotient and remainder by a divisor d >= 1 for every dividend a with a * d < 2^34 (and
// a < 2^29, so that the product below stays within 64 bits).
//
// With m = floor(2^34 / d) + 1 = 2^34 / d + e, 0 < e <= 1, a * m / 2^34 = a / d + a * e / 2^34.
// The fraction of a / d is at most (d - 1) / d, and a * e / 2^34 <= a / 2^34 < 1 / d, so the sum
// stays below the next whole number: (a * m) >> 34 = floor(a / d).
//
// The uses: RANDJ4's sum of products below 2^24 and RANDJ2's sum below 2^17, by ranges of at
// most 512 (2^24 * 2^9 = 2^33).
struct Reciprocal {
  std::uint64_t m = 0;
  std::uint32_t d = 1;

  static Reciprocal of(std::uint32_t d) { return {(std::uint64_t{1} << 34) / d + 1, d}; }
  std::uint32_t quotient(std::uint32_t a) const {
    return static_cast<std::uint32_t>((a * m) >> 34);
  }
  std::uint32_t remainder(std::uint32_t a) const { return a - quotient(a) * d; }
};

}  // namespace mv5::cipher::fast
