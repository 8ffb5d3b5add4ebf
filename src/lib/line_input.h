// Lines read by the file line rules from bytes that are not a file unit's: a descriptor, or text
// in memory.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "lib/internal.h"
#include "recio/lines.h"

namespace marvesk5::detail {

// Records read by the file line rules from bytes that are not a file unit's.
class LineInput final : public recio::RecordSource {
 public:
  // The lines of bytes, of `size` bytes when known (else -1); where they are read from a
  // descriptor, through a tap or not, its source is `file`.
  LineInput(std::unique_ptr<recio::ByteSource> bytes, std::int64_t size,
            recio::FdSource* file = nullptr)
      : bytes_(std::move(bytes)),
        lines_(*bytes_, recio::LineRules::kFile),
        size_(size),
        file_(file) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    switch (lines_.next()) {
      case recio::LineReader::Status::kOk:
        record = lines_.line();
        return IoResult::Ok();
      case recio::LineReader::Status::kEnd:
        return IoResult::End();
      case recio::LineReader::Status::kError:
        return IoResult::System(lines_.error());
    }
    return IoResult::End();
  }
  std::uint64_t offset() const { return lines_.offset(); }
  std::uint64_t line_number() const { return lines_.line_number(); }
  std::int64_t input_size() const { return size_; }
  // Whether a regular file read through a descriptor became shorter while it was read.
  bool shrank() const { return file_ != nullptr && file_->shrank(); }
  // What a record loop may drive itself (run/loop.h).
  recio::LineReader* file_lines() { return &lines_; }
  recio::FdSource* input_bytes() { return file_; }

 private:
  std::unique_ptr<recio::ByteSource> bytes_;
  recio::LineReader lines_;
  std::int64_t size_;
  recio::FdSource* file_;
};

// Bytes held in memory, not copied. With a limit, reading more than limit bytes in all fails
// with EFBIG (over_limit() tells), as a file read with one does.
class ViewSource final : public recio::ByteSource {
 public:
  explicit ViewSource(std::string_view data, std::uint64_t limit = 0) : data_(data) {
    if (limit > 0 && data_.size() > limit) {
      // The limit is below the size here, so it fits a size_t.
      const auto kept = static_cast<std::size_t>(limit);
      rest_ = data_.size() - kept;
      data_ = data_.substr(0, kept);
    }
  }
  long read(char* buf, std::size_t n) override {
    const std::size_t take = std::min(n, data_.size());
    if (take == 0 && rest_ > 0) {
      over_limit_ = true;
      errno = EFBIG;
      return -1;
    }
    if (take == 0) return 0;
    std::memcpy(buf, data_.data(), take);
    data_.remove_prefix(take);
    return static_cast<long>(take);
  }
  bool over_limit() const { return over_limit_; }

 private:
  std::string_view data_;
  std::size_t rest_ = 0;  // bytes beyond the limit
  bool over_limit_ = false;
};

}  // namespace marvesk5::detail
