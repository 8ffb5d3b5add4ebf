// CIPREC: one record of plain text to its coded form, or back, in place.
//
// Per record the draws come in a fixed order, the same in both directions: the NCHAR draws of a
// reshuffle (when SHUFFL reshuffles), then one draw per position of the character pass. This is
// what keeps a decoder in step with its encoder.
#pragma once

#include <cstdint>

#include "cipher/keybank.h"
#include "cipher/notice.h"
#include "cipher/transposition.h"

namespace mv5::cipher {

// What the record cipher takes from the configuration and the run; fixed for a run.
struct CipherSetup {
  char MODE = 'E';    // 'E' encode, 'D' decode
  char TRANSP = 'N';  // 'Y': exchange positions with SWAPLN
  std::int16_t LOCODE = 32;
  std::int16_t HICODE = 126;
  std::int16_t NRANGE = 95;   // HICODE - LOCODE + 1, at least 1
  std::int16_t NRANG2 = 190;  // 2 * NRANGE
  std::int16_t NSHUF = 1;     // not 0
};

// The state that links the records of a run, besides the key bank.
struct CipherState {
  std::int16_t KIND = 1;  // folded in place by the first draw when above 3
  std::int16_t R = 0;     // the latest draw of the character pass
  Transposition trans;
};

// Transform LINE(1..NCHAR) in place (LINE points at position 1, NCHAR 0..512). The key bank must
// hold at least 3 keys. With NRANGE below 1, which the configuration refuses, the record is left
// as it is and no draw is made.
void CIPREC(unsigned char* LINE, std::int16_t NCHAR, const CipherSetup& setup, CipherState& state,
            KeyBank& bank, NoticeSink& sink);

}  // namespace mv5::cipher
