// In-memory record sources and sinks for the tests of the configuration, key and file formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "recio/transfer.h"

namespace mv5test {

// Hands out the given lines as records, then the end of the data.
class LinesSource final : public mv5::recio::RecordSource {
 public:
  explicit LinesSource(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  [[nodiscard]] mv5::recio::IoResult next_record(std::string_view& record) override {
    if (next_ >= lines_.size()) return mv5::recio::IoResult::End();
    record = lines_[next_++];
    return mv5::recio::IoResult::Ok();
  }
  std::size_t used() const { return next_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// Keeps every record put out.
class RecordsSink final : public mv5::recio::RecordSink {
 public:
  [[nodiscard]] mv5::recio::IoResult put_record(std::string_view record) override {
    records.emplace_back(record);
    return mv5::recio::IoResult::Ok();
  }
  std::vector<std::string> records;
};

}  // namespace mv5test
