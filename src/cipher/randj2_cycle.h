// RANDJ2's long cycle, along which a kind-2 key is jumped instead of stepped.
//
// A kind-2 key with no zero half, stepped by RANDJ2 (cipher/jump.h), is a seed whose halves stay
// non-zero, so that the steps form one fixed map on such seeds. Every seed runs into one of a few
// cycles, and nearly all into the longest, of kLength seeds (of 3000 random keys all but 17, after
// 0.8 to 9.5 million steps from the 10th to the 90th percentile). Along that cycle a key after m
// steps is the seed at its place plus m modulo kLength: the seed at any place is found from the
// mark before it, walked (at most some 7200 steps, on average some 1000).
//
// A mark is a seed of the cycle that marked() accepts, about one in 1024; the marks and their
// places are a table built into the program (cipher/randj2_marks.h, 1615 marks, 13 KiB, and an
// index of 8 KiB made from it when the program is compiled). Nothing is computed at run time.
#pragma once

#include <cstdint>

#include "cipher/rules.h"

namespace mv5::cipher::randj2_cycle {

inline constexpr std::uint32_t kLength = 1683357;

// The test that picks the marks among the cycle's seeds: cheap enough to run on every step.
constexpr bool marked(std::uint32_t seed) { return (seed * 0x85EBCA6Bu) >> 22 == 0; }

// The place of a marked seed on the cycle (0..kLength-1), or -1 when the seed is not on it.
std::int64_t place_of(std::uint32_t seed);

// A marked seed after m more steps, taken along the cycle: true, with `seed` set, when the seed is
// on the cycle and the walk from the mark before its new place is shorter than m; false, with
// `seed` unchanged, when stepping it m times is no longer.
bool jump(std::uint32_t& seed, std::uint64_t m);

// RANDJ2's step on a seed with no zero half, held as its halves A (low) and B (high), each
// sign-extended: the halves' parts are 1..32769, no reset is taken, and the new halves are
// 1..32771, so never 0 in their 16 bits.
inline void step(std::int32_t& A, std::int32_t& B) {
  const std::int32_t a = rules::randj2_double(rules::randj2_part(A));
  const std::int32_t b = rules::randj2_double(rules::randj2_part(B));
  const std::int32_t d = a + b;
  const std::int32_t c =
      rules::randj2_double(d > rules::kRandj2SumFold ? d - rules::kRandj2SumFold : d);
  A = static_cast<std::int16_t>(static_cast<std::uint16_t>(b));
  B = static_cast<std::int16_t>(static_cast<std::uint16_t>(c));
}

// The seed's halves, and the seed from its halves.
inline void split(std::uint32_t seed, std::int32_t& A, std::int32_t& B) {
  A = static_cast<std::int16_t>(static_cast<std::uint16_t>(seed));
  B = static_cast<std::int16_t>(static_cast<std::uint16_t>(seed >> 16));
}
inline std::uint32_t join(std::int32_t A, std::int32_t B) {
  return (static_cast<std::uint32_t>(B) << 16) | (static_cast<std::uint32_t>(A) & 0xFFFFu);
}

}  // namespace mv5::cipher::randj2_cycle
