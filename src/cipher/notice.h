// Notices of the keystream: the console lines that the generators and the key-bank draw write
// when they meet a zero seed or a bank too small to draw from. The cipher only names them; the
// front end decides where they go (the console in the dialogue, standard error in batch).
#pragma once

#include <cstdint>
#include <string_view>

namespace mv5::cipher {

enum class Notice : std::uint8_t {
  kRandj3Reset,       // "* RANDJ3 SEED VALUE OF ZERO; Reset OK"
  kRandj2ResetA,      // "RANDJ2 INPUT SEED(a) OF ZERO; Reset OK"
  kRandj2ResetB,      // "RANDJ2 INPUT SEED(b) OF ZERO; Reset OK"
  kRandj4ResetA,      // "RANDJ4 INPUT SEED(a) OF ZERO; Reset OK"
  kRandj4ResetB,      // "RANDJ4 INPUT SEED(b) OF ZERO; Reset OK"
  kRandj1TooFewKeys,  // "* RANDJ1 ERROR INPUT NSIZE LT 3"
  kRandj1ZeroSeed,    // "* RANDJ1 ZERO SEED SELECTED /SYSTEM ERROR/", then the JTEMP line
};

// The text of a notice's (first) line.
std::string_view notice_text(Notice n);

// Receives notices in the order they happen. JTEMP and JSIZE are set for kRandj1ZeroSeed only:
// the chosen position and NSIZE, shown on its second line as "*        JTEMP=", JTEMP (12
// columns), "  JSIZE=", JSIZE (12 columns).
class NoticeSink {
 public:
  virtual void notice(Notice n, std::int16_t JTEMP, std::int16_t JSIZE) = 0;

 protected:
  ~NoticeSink() = default;
};

// A sink that drops every notice.
class NullNoticeSink final : public NoticeSink {
 public:
  void notice(Notice, std::int16_t, std::int16_t) override {}
};

}  // namespace mv5::cipher
