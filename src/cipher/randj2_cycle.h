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

// The same step on the halves a step leaves, 1..32771, held as their 16 bits (32768..32771 are
// the halves -32768..-32765): fewer operations from one half to the next, since the chain of a
// key's steps is what a kind-2 key's stepping waits on.
//
// A half's part doubled: u up to 32767 is its own part, and doubling it once reduced gives 2u
// (u up to 16383) or 2u - 32767, which is 2u rotated left within 15 bits; the rare 32768..32771
// are the parts 32769..32766, doubled 98307 - 2u.
constexpr std::int32_t doubled_part(std::int32_t u) {
  if (u > 32767) [[unlikely]] {
    return 98307 - 2 * u;
  }
  return ((2 * u) & 0x7FFF) | (u >> 14);
}
// The new high half from the doubled parts a and b: their sum d, less 32768 above 32768, doubled
// once reduced. Written so that b, the later of the two on a key's chain, goes through as few
// operations as may be: 2d and 2d - 65536 are each one operation from 2a and b, and d > 32768 is
// b above 32768 - a.
constexpr std::int32_t folded_double(std::int32_t a, std::int32_t b) {
  const std::int32_t e = 2 * a + 2 * b;
  const std::int32_t g = b > 32768 - a ? e - 65536 : e;
  return g > 32767 ? g - 32767 : g;
}
inline void step_stepped(std::uint32_t& A, std::uint32_t& B) {
  const std::int32_t b = doubled_part(static_cast<std::int32_t>(B));
  B = static_cast<std::uint32_t>(folded_double(doubled_part(static_cast<std::int32_t>(A)), b));
  A = static_cast<std::uint32_t>(b);
}

// The seed's halves, and the seed from its halves (sign-extended or as 16 bits).
inline void split(std::uint32_t seed, std::int32_t& A, std::int32_t& B) {
  A = static_cast<std::int16_t>(static_cast<std::uint16_t>(seed));
  B = static_cast<std::int16_t>(static_cast<std::uint16_t>(seed >> 16));
}
inline std::uint32_t join(std::int32_t A, std::int32_t B) {
  return (static_cast<std::uint32_t>(B) << 16) | (static_cast<std::uint32_t>(A) & 0xFFFFu);
}
inline std::uint32_t join(std::uint32_t A, std::uint32_t B) { return (B << 16) | A; }

}  // namespace mv5::cipher::randj2_cycle
