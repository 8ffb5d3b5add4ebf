// What every record loop returns and how record_loop may run; shared by the loops, which
// otherwise know nothing of each other.
#pragma once

#include <cstdint>

#include "recio/errors.h"

namespace mv5::run {

struct LoopResult {
  recio::IoResult io;      // ok when the input ended normally
  bool on_output = false;  // the failure was in writing
};

// How the record loop may run; none of it changes what it writes.
struct LoopOptions {
  int threads = 0;  // threads for the keystream; 0 (or more than there are): the cores this process
                    // may run on
  std::int64_t input_size = -1;  // the input's size in bytes when known, else -1
};

}  // namespace mv5::run
