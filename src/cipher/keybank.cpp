#include "cipher/keybank.h"

#include <cassert>

#include "cipher/generators.h"
#include "cipher/rules.h"

namespace mv5::cipher {

void KeyBank::wipe() {
  // Writes through a volatile pointer may not be dropped, even when the bank is never read again
  // (a bank dying at the end of a run is the case that matters).
  volatile std::int32_t* keys = KEYS;
  for (int i = 0; i <= kMaxKeys; ++i) keys[i] = 0;
}

void RANDJ1(KeyBank& bank, std::int16_t range, std::int16_t& R, std::int16_t& KIND,
            NoticeSink& sink) {
  const std::int16_t NSIZE = bank.NSIZE;
  // The selector needs at least two generator seeds to choose from (its range is NSIZE - 1).
  if (NSIZE < kMinDrawKeys) {
    sink.notice(Notice::kRandj1TooFewKeys, 0, 0);
    return;
  }
  assert(NSIZE <= kMaxKeys);
  const std::int16_t index_range = rules::selector_range(NSIZE);

  // The selector always runs RANDJ3 on KEYS(1), whatever the kind, so the chosen positions and
  // the values of KEYS(1) are the same for every kind.
  std::int16_t j = 0;
  RANDJ3(bank.KEYS[1], index_range, j, sink);
  const auto p = static_cast<std::int16_t>(j - 1 + rules::kFirstGeneratorSeed);  // 2..NSIZE

  if (bank.KEYS[p] == 0) sink.notice(Notice::kRandj1ZeroSeed, p, NSIZE);

  // Folded into the caller's KIND, so that every later draw of the run sees the folded kind.
  KIND = rules::fold_kind(KIND);

  // The generators advance KEYS(p) in place and write R.
  switch (rules::generator_of(KIND)) {
    case 2:
      RANDJ2(bank.KEYS[p], range, R, sink);
      break;
    case 3:
      RANDJ4(bank.KEYS[p], range, R, sink);
      break;
    default:
      RANDJ3(bank.KEYS[p], range, R, sink);
      break;
  }
}

}  // namespace mv5::cipher
