// Jumping the keystream ahead: the key bank after n draws, computed without making them.
//
// The bank after n draws depends only on the starting keys, NSIZE, KIND and n, never on the
// ranges. The selector KEYS(1) after n draws is 16807^n times its start, modulo 2^31 - 1; a
// generator key that was chosen m times is, under kind 1, 16807^m times its start, and under
// kind 3 each half is 182^m (half (a), modulo 32749) or 180^m (half (b), modulo 32717) times its
// start. This holds as long as no seed or half meets a reset, which jumpable() makes sure of:
// the three moduli are prime, so a value that is not a multiple of its modulus never becomes one.
//
// Kind 2 cannot be jumped so: its step (randj2_after()) mixes a doubling modulo 2^15 - 1 with a
// fold by 2^15, which no power of one linear map describes. But a draw still steps only the key
// it chooses, by a function of that key alone, so a key chosen m times is that function applied
// m times to its start, whatever the other keys did. The keys are stepped each on its own, side
// by side, until each meets a mark of RANDJ2's long cycle, from which the cycle's table takes it
// the rest of the way (cipher/randj2_cycle.h); a key that meets no mark is stepped all the way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/keybank.h"

namespace mv5::cipher {

// Whether no draw of any length can meet a reset or a zero key, so that the bank may be jumped
// (kinds 1 and 3) or stepped key by key (kind 2): kind (after folding) 1, 2 or 3, a selector in
// 1..2^31-2, and every generator key in 1..2^31-2 (kind 1), with no zero half (kind 2), or with
// both halves non-zero and no multiple of their modulus (kind 3).
bool jumpable(const KeyBank& bank, int kind);

// KEYS(1) after n draws from `selector` (1..2^31-2).
std::int32_t selector_after(std::int32_t selector, std::uint64_t n);

// A generator key after m uses under kind 1, 2 or 3; the key must be one that jumpable()
// accepts. Kinds 1 and 3 take some 60 products whatever m; kind 2 takes the steps to the first
// mark of the long cycle that it meets and then at most some 7200 (at most m in all).
std::int32_t key_after(std::int32_t key, std::uint64_t m, int kind);

// A kind-2 key with no zero half after m uses: RANDJ2's new seed, m times. Such a key never
// gets a zero half, so it never resets and no use of it writes a notice. Exactly the key that m
// steps make, taken along the long cycle once the key is on it.
std::int32_t randj2_after(std::int32_t key, std::uint64_t m);
// The same for n keys at once (n at most kRandj2Side), keys[i] stepped m[i] times: the keys'
// steps side by side, where one key's chain would leave the processor waiting on each step.
inline constexpr std::size_t kRandj2Side = 4;
void randj2_after(std::int32_t* keys, const std::uint64_t* m, std::size_t n);

// The selector positions of n draws from `selector` without drawing: counts[p] += the number of
// draws that choose key p (2..NSIZE). Returns KEYS(1) after the n draws.
std::int32_t count_uses(std::int32_t selector, std::uint64_t n, std::int16_t NSIZE,
                        std::uint32_t* counts);

}  // namespace mv5::cipher
