#include "cipher/transposition.h"

#include <cassert>
#include <utility>

namespace mv5::cipher {

namespace {

// SHCNT and SHLEN hold this until the first call sets up the table. SHCNT also reaches it after
// 10000 calls of equal length, so the next call starts again from the identity on all 512
// entries: the counter never passes 9999 and its 16 bits never overflow.
constexpr std::int16_t kNoTable = 9999;

void set_identity(Transposition& t, int n) {
  for (int i = 1; i <= n; ++i) t.POSTAB[i] = static_cast<std::int16_t>(i);
}

}  // namespace

void SHUFFL(Transposition& t, KeyBank& bank, std::int16_t NSHUF, std::int16_t& KIND,
            std::int16_t NCHAR, NoticeSink& sink) {
  assert(NCHAR <= kLineSize);
  if (t.SHCNT == kNoTable) {
    t.SHCNT = -1;
    t.SHLEN = NCHAR;
    set_identity(t, kLineSize);
  }
  if (NCHAR != t.SHLEN) {
    // Entries above NCHAR keep what an earlier, longer record left; a longer record is itself a
    // change of length and resets them before they are used.
    t.SHCNT = -1;
    t.SHLEN = NCHAR;
    set_identity(t, NCHAR);
  }
  ++t.SHCNT;

  // The configuration refuses NSHUF 0; it acts as 1 here so that the remainder is always
  // defined. SHCNT is never negative, so a negative NSHUF acts as its magnitude.
  const int every = NSHUF == 0 ? 1 : NSHUF;
  if (t.SHCNT % every != 0) return;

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
