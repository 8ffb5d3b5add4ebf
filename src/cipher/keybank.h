// The key bank and the key-bank draw RANDJ1, the one source of keystream values.
//
// KEYS(1) is the selector seed; KEYS(2..NSIZE) are the generator seeds. Every draw rewrites
// KEYS(1) and one chosen key, so the bank is the whole state of the keystream: after n draws it
// depends only on the starting keys, NSIZE, KIND and n, never on the ranges asked for.
#pragma once

#include <cstdint>

#include "cipher/notice.h"
#include "format.h"

namespace mv5::cipher {

struct KeyBank {
  // KEYS[1..NSIZE] are the keys, numbered from 1 as everywhere in the format; KEYS[0] is unused.
  std::int32_t KEYS[kMaxKeys + 1] = {};
  std::int16_t NSIZE = 0;

  KeyBank() = default;
  KeyBank(const KeyBank&) = default;
  KeyBank& operator=(const KeyBank&) = default;
  ~KeyBank() { wipe(); }

  // Set every key to 0 in a way the compiler may not drop.
  void wipe();
};

// One draw: R = a value in 1..range, KEYS(1) and KEYS(p), p in 2..NSIZE, advanced. KIND above 3 is
// folded into 1..3 and written back. With NSIZE below 3 writes kRandj1TooFewKeys and changes
// nothing, R included.
void RANDJ1(KeyBank& bank, std::int16_t range, std::int16_t& R, std::int16_t& KIND,
            NoticeSink& sink);

}  // namespace mv5::cipher
