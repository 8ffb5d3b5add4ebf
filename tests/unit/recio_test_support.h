// Fixtures shared by the record I/O tests: the temporary folder, whole-file reads and writes, and
// a console and the dialogue's units over strings.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "front/common/messages.h"
#include "front/dialogue/units.h"
#include "recio/console.h"
#include "recio/lines.h"
#include "recio/transfer.h"
#include "support/temp_dir.h"

namespace mv5::recio::fixture {

using mv5test::TempDir;

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A console whose keyboard types `typed` and whose screen is kept, with units over it.
struct ConsoleRig {
  explicit ConsoleRig(std::string typed = {}) : keyboard(std::move(typed)) {}
  StringSource keyboard;
  StringSink screen;
  Console console{keyboard, screen};
  dialogue::Units units{console};

  // Everything the screen has received.
  std::string shown() {
    console.flush();
    return screen.data;
  }
  // The status of the front::Exit that `f` ends with, or -1 when it returns.
  template <typename F>
  int run_end(F f) {
    try {
      f();
    } catch (const front::Exit& end) {
      return end.status;
    }
    return -1;
  }
};

// Lines held in memory, handed over one per record as they are (codes 10 and 13 inside them
// included).
class Lines final : public RecordSource {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    if (next_ == lines_.size()) return IoResult::End();
    record = lines_[next_++];
    return IoResult::Ok();
  }
  std::size_t used() const { return next_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

}  // namespace mv5::recio::fixture
