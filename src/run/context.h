// The run context: every value that lives for the whole run, created when the run starts
// (numbers 0, the record buffer blank) and owned by the front end that runs it, which hands the
// pieces to the other modules.
#pragma once

#include <cstdint>
#include <cstring>

#include "cipher/keybank.h"
#include "cipher/record_cipher.h"
#include "format.h"

namespace mv5::run {

class StopRequest;

// The ten settings of CONFIG.MV5 and the two derived from the character range. A flag is on
// only when it holds the upper-case letter.
struct Config {
  std::int16_t KIND = 0;    // generator kind, line 1
  char KEYFIL = ' ';        // 'N': keys from the keyboard; anything else: a key file, line 2
  char TRANSP = ' ';        // 'Y': records are transposed, line 3
  std::int16_t LOCODE = 0;  // lowest code of the character range, line 4
  std::int16_t HICODE = 0;  // highest code, line 5
  char HEADER = ' ';        // 'Y': the coded file has a header line, line 6
  char HASHCK = ' ';        // 'Y': the hash count is computed and tested, line 7
  std::int16_t NSHUF = 0;   // reshuffle interval of the position table, line 8
  char ECHOIN = ' ';        // 'Y': records are echoed as read, line 9
  char ECHOUT = ' ';        // 'Y': records are echoed as written, line 10
  std::int16_t NRANGE = 0;  // HICODE - LOCODE + 1
  std::int16_t NRANG2 = 0;  // 2 * NRANGE
};

struct RunContext {
  Config cfg;
  char REMARK[72];
  cipher::KeyBank bank;
  std::int32_t NHASH = 0;
  char MODE = ' ';
  unsigned char LINE[kLineSize];
  std::int16_t NCHAR = 0;
  cipher::CipherState cipher;
  StopRequest* stop = nullptr;  // the caller's request to stop early, asked between pieces of work

  RunContext() {
    std::memset(REMARK, ' ', sizeof REMARK);
    std::memset(LINE, ' ', sizeof LINE);
  }
};

// What the record cipher takes from the configuration and the direction.
inline cipher::CipherSetup cipher_setup(const Config& cfg, char MODE) {
  cipher::CipherSetup s;
  s.MODE = MODE;
  s.TRANSP = cfg.TRANSP;
  s.LOCODE = cfg.LOCODE;
  s.HICODE = cfg.HICODE;
  s.NRANGE = cfg.NRANGE;
  s.NRANG2 = cfg.NRANG2;
  s.NSHUF = cfg.NSHUF;
  return s;
}

}  // namespace mv5::run
