#include "cipher/record_cipher.h"

#include <cassert>

#include "format.h"

namespace mv5::cipher {

namespace {

// Signed 16-bit wrap-around, as the format's arithmetic does it; C++20 defines this conversion.
constexpr std::int16_t wrap16(int x) { return static_cast<std::int16_t>(x); }

}  // namespace

void CIPREC(unsigned char* LINE, std::int16_t NCHAR, const CipherSetup& setup, CipherState& state,
            KeyBank& bank, NoticeSink& sink) {
  assert(NCHAR <= kLineSize);
  // The configuration refuses an empty range; without this a remainder by 0 would follow.
  if (setup.NRANGE < 1) return;

  const bool swapped = setup.TRANSP == 'Y';
  const bool decoding = setup.MODE == 'D';

  // SHUFFL runs whatever TRANSP holds: its draws are part of every run's keystream, so a file
  // decodes only with the same TRANSP it was encoded with.
  if (NCHAR >= 2) {
    SHUFFL(state.trans, bank, setup.NSHUF, state.KIND, NCHAR, sink);
    // The decoder undoes the exchange before the substitution, with the same table the encoder
    // used after it.
    if (swapped && decoding) SWAPLN(state.trans, LINE, NCHAR);
  }

  const std::int16_t LOCODE = setup.LOCODE;
  const std::int16_t HICODE = setup.HICODE;
  const std::int16_t NRANGE = setup.NRANGE;
  for (int J = 0; J < NCHAR; ++J) {
    std::int16_t c = LINE[J];
    // A line end stays uncoded and ends the pass, in both directions, so that encoder and
    // decoder make the same number of draws on such a record.
    if (c == kCodeCR || c == kCodeLF) break;
    // Codes outside the range still cost a draw, which keeps later positions in step.
    if (c > HICODE) c = kCodeQuestion;
    if (c < LOCODE) c = kCodeQuestion;
    RANDJ1(bank, NRANGE, state.R, state.KIND, sink);
    c = wrap16(c - LOCODE);
    const int d = decoding ? -state.R : state.R;
    // NRANG2 keeps s non-negative when decoding, so the truncating remainder below is the
    // ordinary modulus for every code of the range.
    const std::int16_t s = wrap16(c + setup.NRANG2 + d);
    const auto m = static_cast<std::int16_t>(s % NRANGE);
    LINE[J] = static_cast<unsigned char>(m + LOCODE);
  }

  if (NCHAR >= 2 && swapped && setup.MODE == 'E') SWAPLN(state.trans, LINE, NCHAR);
}

}  // namespace mv5::cipher
