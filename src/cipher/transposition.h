// The record transposition: the position table POSTAB, reshuffled by draws, and the exchange of
// a record's characters in pairs under it.
#pragma once

#include <cstdint>

#include "cipher/keybank.h"
#include "cipher/rules.h"
#include "format.h"

namespace mv5::cipher {

struct Transposition {
  // POSTAB[1..512] hold record positions (1-based); POSTAB[0] is unused. All 0 before the first
  // SHUFFL.
  std::int16_t POSTAB[kLineSize + 1] = {};
  std::int16_t SHCNT = rules::kNoTable;  // records counted in the current run of equal length
  std::int16_t SHLEN = rules::kNoTable;  // NCHAR of the previous SHUFFL
  std::int16_t R = 0;                    // the latest draw of a reshuffle
};

// Keep the table for a record of NCHAR (2..512) characters: back to the identity on the first
// record and on a change of length, and reshuffled with NCHAR draws of range NCHAR every NSHUF-th
// record of a run of equal length. NSHUF must not be 0.
void SHUFFL(Transposition& t, KeyBank& bank, std::int16_t NSHUF, std::int16_t& KIND,
            std::int16_t NCHAR, NoticeSink& sink);

// Exchange LINE(POSTAB(I)) and LINE(POSTAB(H+I)) for I = 1..NCHAR/2. LINE points at position 1.
// Applying it twice with the same table restores the record.
void SWAPLN(const Transposition& t, unsigned char* LINE, std::int16_t NCHAR);

}  // namespace mv5::cipher
