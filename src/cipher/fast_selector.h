// The selector draws of a record, made ahead: the selector seed KEYS(1) runs through RANDJ3 on
// every draw whatever the kind and the range, so the seeds it takes and the positions they
// choose can be worked out before the draws themselves, four at a time where the machine has
// 256-bit vectors.
#pragma once

#include <cstdint>

namespace mv5::cipher::fast {

// For the n draws that follow a selector seed s in 1..2^31-2: seeds[i] = KEYS(1) after draw i+1
// and positions[i] = the key it chooses, 2 + floor(seeds[i] * (NSIZE - 1) / (2^31 - 1)). Both
// arrays have room for n rounded up to a multiple of 8; seeds may be null, when only the
// positions are wanted.
void select_positions(std::uint32_t s, int n, int NSIZE, std::uint32_t* seeds,
                      std::uint32_t* positions);

// KEYS(1) after n draws from s in 1..2^31-2, for n up to kMaxAhead: one product by a power of
// 16807 from a table.
inline constexpr int kMaxAhead = 1032;
std::uint32_t seed_after(std::uint32_t s, int n);

// The same, one draw at a time, for machines without the vectors (and as their reference).
void select_positions_scalar(std::uint32_t s, int n, int NSIZE, std::uint32_t* seeds,
                             std::uint32_t* positions);

}  // namespace mv5::cipher::fast
