// The three generators of the keystream. Each advances a signed 32-bit seed in place by one
// step and sets result to a value in 1..range (range >= 1). The seed is their whole state.
#pragma once

#include <cstdint>

#include "cipher/notice.h"

namespace mv5::cipher {

// Kind 1, and the selector of every draw: the minimal standard Lehmer generator,
// seed = 16807 * seed mod (2^31 - 1); result = floor(seed * range / (2^31 - 1)) + 1.
// A seed below 1 is first replaced by the reset value, with notice kRandj3Reset.
void RANDJ3(std::int32_t& seed, std::int16_t range, std::int16_t& result, NoticeSink& sink);

// Kind 2: the two 16-bit halves doubled and added, reduced by 32767 and 32768.
void RANDJ2(std::int32_t& seed, std::int16_t range, std::int16_t& result, NoticeSink& sink);

// Kind 3: each half its own multiplicative step (182 mod 32749, 180 mod 32717).
void RANDJ4(std::int32_t& seed, std::int16_t range, std::int16_t& result, NoticeSink& sink);

}  // namespace mv5::cipher
