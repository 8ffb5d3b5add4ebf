// A notice sink for tests: it keeps every notice, with its arguments, in the order received.
#pragma once

#include <cstdint>
#include <vector>

#include "cipher/notice.h"

namespace mv5::cipher {

struct Seen {
  Notice notice;
  std::int16_t JTEMP;
  std::int16_t JSIZE;
  bool operator==(const Seen&) const = default;
};

class RecordingSink final : public NoticeSink {
 public:
  void notice(Notice n, std::int16_t JTEMP, std::int16_t JSIZE) override {
    seen.push_back({n, JTEMP, JSIZE});
  }
  std::vector<Seen> seen;
};

}  // namespace mv5::cipher
