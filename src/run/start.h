// The start of the record run, between the key bank and the first record: the one place that
// seeds the keystream's generator kind, works out the hash count and judges it against the
// coded file's header. Both front ends start their runs here and word what it says.
#pragma once

#include <cstdint>

#include "files/coded_file.h"
#include "run/context.h"

namespace mv5::run {

// What a started run knows about the coded file's header.
struct RunStart {
  std::int32_t NHASH = 0;      // the hash count when HASHCK is 'Y', else 0
  bool hash_checked = false;   // HASHCK is 'Y': a header read is held to NHASH
  bool writes_header = false;  // encoding, and HEADER is 'Y'
  bool reads_header = false;   // decoding, and HEADER is 'Y'
  bool hash_fits = true;       // false only when the header to write cannot hold NHASH in 3 columns

  // The verdict on a header read from the coded file.
  [[nodiscard]] files::HeaderVerdict verdict(const char VERIN[21], std::int32_t HASHIN) const {
    return files::check_header(VERIN, HASHIN, NHASH, hash_checked);
  }
};

// Start the record run of ctx from its configuration, key bank and MODE ('E' or 'D'): set the
// cipher's KIND from the configuration and ctx.NHASH from the bank (when HASHCK is 'Y'), and
// return what that means for the header. Draws nothing from the bank.
[[nodiscard]] RunStart start_run(RunContext& ctx);

}  // namespace mv5::run
