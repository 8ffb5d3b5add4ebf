// The run context: every value that lives for the whole run, created when the run starts
// (numbers 0, the record buffer blank) and owned by the front end that runs it, which hands the
// pieces to the other modules.
#pragma once

#include <cstdint>
#include <cstring>

#include "cipher/keybank.h"
#include "cipher/record_cipher.h"
#include "files/config.h"
#include "format.h"

namespace mv5::run {

class StopRequest;

// The run's configuration: the settings file's.
using files::Config;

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
