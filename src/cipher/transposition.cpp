#include "cipher/transposition.h"

#include <cassert>
#include <utility>

namespace mv5::cipher {

void SHUFFL(Transposition& t, KeyBank& bank, std::int16_t NSHUF, std::int16_t& KIND,
            std::int16_t NCHAR, NoticeSink& sink) {
  assert(NCHAR <= kLineSize);
  const rules::CounterStep step =
      rules::step_counters(t.SHCNT, t.SHLEN, NCHAR, rules::reshuffle_every(NSHUF));
  for (int i = 1; i <= step.reset; ++i) t.POSTAB[i] = static_cast<std::int16_t>(i);
  if (!step.reshuffles) return;

  for (int J = 1; J <= NCHAR; ++J) {
    RANDJ1(bank, NCHAR, t.R, KIND, sink);
    std::swap(t.POSTAB[t.R], t.POSTAB[J]);
  }
}

void SWAPLN(const Transposition& t, unsigned char* LINE, std::int16_t NCHAR) {
  const int H = NCHAR / 2;
  // POSTAB(1..NCHAR) is a permutation, so the pairs are disjoint and a second pass undoes the
  // first; with NCHAR odd, the character at POSTAB(NCHAR) stays where it is.
  for (int I = 1; I <= H; ++I) {
    std::swap(LINE[t.POSTAB[I] - 1], LINE[t.POSTAB[H + I] - 1]);
  }
}

}  // namespace mv5::cipher
