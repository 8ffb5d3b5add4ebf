// The selector draws of a record, made ahead: the selector seed KEYS(1) runs through RANDJ3 on
// every draw whatever the kind and the range, so the seeds it takes and the positions they
// choose can be worked out before the draws themselves, four at a time where the machine has
// 256-bit vectors.
#pragma once

#include <cstdint>

#include "cipher/fast_math.h"

namespace mv5::cipher::fast {

// For the n draws that follow a selector seed s in 1..2^31-2: seeds[i] = KEYS(1) after draw i+1
// and positions[i] = the key it chooses, 2 + floor(seeds[i] * (NSIZE - 1) / (2^31 - 1)). Both
// arrays have room for n rounded up to a multiple of 8; seeds may be null, when only the
// positions are wanted.
void select_positions(std::uint32_t s, int n, int NSIZE, std::uint32_t* seeds,
                      std::uint32_t* positions);

// KEYS(1) after n draws from s in 1..2^31-2, for n up to kMaxAhead: one product by a power of
// 16807 from a table worked out when the program is compiled.
inline constexpr int kMaxAhead = 1032;

struct PowersOf16807 {
  std::uint32_t of[kMaxAhead + 1];
};

constexpr PowersOf16807 powers_of_16807() {
  PowersOf16807 p{};
  p.of[0] = 1;
  for (int k = 1; k <= kMaxAhead; ++k) p.of[k] = mulmod(p.of[k - 1], kMultiplier);
  return p;
}

inline constexpr PowersOf16807 kPowersOf16807 = powers_of_16807();

inline std::uint32_t seed_after(std::uint32_t s, int n) {
  return n == 0 ? s : mulmod(s, kPowersOf16807.of[n]);
}

// The same positions, each in 64 bits, as the fast cipher indexes with them.
void select_positions_wide(std::uint32_t s, int n, int NSIZE, std::uint64_t* positions);

// The uses of n draws from s without writing their positions: counts[p] += the number of draws
// that choose key p (2..NSIZE). Returns KEYS(1) after the draws. On the vector path with NSIZE up
// to kMaxCountedKeys, the seeds are compared in eight lanes with the first seed of each key's
// share of the selector's range, so that neither positions nor tallies in memory are made;
// otherwise the positions are made and tallied.
inline constexpr int kMaxCountedKeys = 16;
std::uint32_t count_positions(std::uint32_t s, std::uint64_t n, int NSIZE, std::uint32_t* counts);

// The same, one draw at a time, for machines without the vectors (and as their reference).
void select_positions_scalar(std::uint32_t s, int n, int NSIZE, std::uint32_t* seeds,
                             std::uint32_t* positions);

}  // namespace mv5::cipher::fast
