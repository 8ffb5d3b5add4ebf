/*
 * Gives the fixed text of each notice, and for kRandj1ZeroSeed its first line only.
 */
#include "cipher/notice.h"

namespace mv5::cipher {

std::string_view notice_text(Notice n) {
  switch (n) {
    case Notice::kRandj3Reset:
      return "* RANDJ3 SEED VALUE OF ZERO; Reset OK";
    case Notice::kRandj2ResetA:
      return "RANDJ2 INPUT SEED(a) OF ZERO; Reset OK";
    case Notice::kRandj2ResetB:
      return "RANDJ2 INPUT SEED(b) OF ZERO; Reset OK";
    case Notice::kRandj4ResetA:
      return "RANDJ4 INPUT SEED(a) OF ZERO; Reset OK";
    case Notice::kRandj4ResetB:
      return "RANDJ4 INPUT SEED(b) OF ZERO; Reset OK";
    case Notice::kRandj1TooFewKeys:
      return "* RANDJ1 ERROR INPUT NSIZE LT 3";
    case Notice::kRandj1ZeroSeed:
      return "* RANDJ1 ZERO SEED SELECTED /SYSTEM ERROR/";
  }
  // Each enumerator returns above, so only a value outside the list gets here; a new enumerator
  // needs its own case.
  return "";
}

}  // namespace mv5::cipher
