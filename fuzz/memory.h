// In-memory record sources and sinks for the fuzz targets: the same line rules and record
// framing as a file unit, with no file behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "recio/errors.h"
#include "recio/lines.h"
#include "recio/transfer.h"

namespace mv5fuzz {

// Stop the run loudly: libFuzzer and the replay driver both report an abort as a finding.
#define MV5_FUZZ_CHECK(cond)                                                        \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// Records read from bytes held in memory, line by line, as a file unit reads a file.
class MemoryLines final : public mv5::recio::RecordSource {
 public:
  explicit MemoryLines(std::string bytes,
                       mv5::recio::LineRules rules = mv5::recio::LineRules::kFile,
                       std::size_t buffer_size = 4096)
      : source_(std::move(bytes)), lines_(source_, rules, buffer_size) {}

  [[nodiscard]] mv5::recio::IoResult next_record(std::string_view& record) override {
    switch (lines_.next()) {
      case mv5::recio::LineReader::Status::kOk:
        record = lines_.line();
        return mv5::recio::IoResult::Ok();
      case mv5::recio::LineReader::Status::kEnd:
        return mv5::recio::IoResult::End();
      case mv5::recio::LineReader::Status::kError:
        return mv5::recio::IoResult::System(lines_.error());
    }
    return mv5::recio::IoResult::End();
  }

  const mv5::recio::LineReader& lines() const { return lines_; }

 private:
  mv5::recio::StringSource source_;
  mv5::recio::LineReader lines_;
};

// Records written to memory: each one kept, and the file bytes (record, CR, LF) built as a file
// unit would write them.
class MemoryRecords final : public mv5::recio::RecordSink {
 public:
  [[nodiscard]] mv5::recio::IoResult put_record(std::string_view record) override {
    records.emplace_back(record);
    bytes.append(record);
    bytes.append("\r\n");
    return mv5::recio::IoResult::Ok();
  }

  std::vector<std::string> records;
  std::string bytes;
};

// The lines of bytes by the file rules, worked out the plain way, byte by byte: a line ends at
// CR (a LF right after it skipped) or at a lone LF; a last line without a line end is still a
// line; a Ctrl-Z where a line would begin ends the data. Lines are given whole, not cut.
inline std::vector<std::string> file_lines(std::string_view bytes) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\x1a') break;
    std::size_t j = i;
    while (j < bytes.size() && bytes[j] != '\r' && bytes[j] != '\n') ++j;
    out.emplace_back(bytes.substr(i, j - i));
    if (j == bytes.size()) break;
    if (bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return out;
}

// The lines of bytes by the console rules: a line ends at LF, less a CR just before it; a last
// line without a LF is still a line, less a CR at its end. Ctrl-Z is an ordinary byte.
inline std::vector<std::string> console_lines(std::string_view bytes) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t j = bytes.find('\n', i);
    std::size_t end = j == std::string_view::npos ? bytes.size() : j;
    std::string_view line = bytes.substr(i, end - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

// Reads fuzz input from the front, byte by byte; zeros once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }
  std::string rest() const {
    return pos_ < size_ ? std::string(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_)
                        : std::string();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace mv5fuzz
