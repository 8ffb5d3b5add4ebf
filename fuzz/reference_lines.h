// The file and console line reader as it stood before the line rules were written once in the
// line scanner: the reference the scanner and the readers that drive it are held to. Kept as it
// was, apart from its name; never change it to follow the scanner.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "recio/lines.h"

namespace fuzzref {

using mv5::recio::ByteSource;
using mv5::recio::LineRules;

class RefLineReader {
 public:
  static constexpr std::size_t kMaxKept = 4096;
  enum class Status : std::uint8_t { kOk, kEnd, kError };

  RefLineReader(ByteSource& source, LineRules rules, std::size_t buffer_size = 1 << 16);
  Status next();
  std::string_view line() const { return line_; }
  std::uint64_t length() const { return length_; }
  std::uint64_t line_number() const { return number_; }
  int error() const { return error_; }
  std::uint64_t offset() const { return consumed_ - (end_ - pos_); }

 private:
  bool refill();

  ByteSource& source_;
  LineRules rules_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::string kept_;
  std::string_view line_;
  std::uint64_t length_ = 0;
  std::uint64_t number_ = 0;
  std::uint64_t consumed_ = 0;
  bool skip_lf_ = false;
  bool ended_ = false;
  int error_ = 0;
};

inline RefLineReader::RefLineReader(ByteSource& source, LineRules rules, std::size_t buffer_size)
    : source_(source), rules_(rules), buf_(buffer_size) {
  kept_.reserve(kMaxKept);
}

inline bool RefLineReader::refill() {
  if (error_ != 0) return false;
  long got = source_.read(buf_.data(), buf_.size());
  if (got < 0) {
    error_ = errno ? errno : EIO;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  consumed_ += end_;
  return got > 0;
}

inline RefLineReader::Status RefLineReader::next() {
  // The common case first: a file line that ends within the buffer, no longer than what is
  // kept. Nothing is changed unless it applies; everything else takes the general way below.
  if (rules_ == mv5::recio::LineRules::kFile && error_ == 0 && !ended_) {
    std::size_t p = pos_;
    if (skip_lf_ && p < end_ && buf_[p] == '\n') ++p;
    if (p < end_ && buf_[p] != static_cast<char>(26)) {
      const char* const begin = buf_.data() + p;
      const char* const stop = buf_.data() + end_;
      const char* const hit = mv5::recio::next_line_end(begin, stop);
      const auto n = static_cast<std::size_t>(hit - begin);
      if (hit < stop && n <= kMaxKept) {
        line_ = std::string_view(begin, n);
        length_ = n;
        pos_ = p + n + 1;
        skip_lf_ = *hit == '\r';
        ++number_;
        return Status::kOk;
      }
    }
  }
  if (error_ != 0) return Status::kError;
  if (ended_) return Status::kEnd;
  if (pos_ == end_ && !refill()) {
    if (error_ != 0) return Status::kError;
    ended_ = true;
    return Status::kEnd;
  }
  if (skip_lf_) {
    skip_lf_ = false;
    if (buf_[pos_] == '\n') {
      ++pos_;
      if (pos_ == end_ && !refill()) {
        if (error_ != 0) return Status::kError;
        ended_ = true;
        return Status::kEnd;
      }
    }
  }
  if (rules_ == mv5::recio::LineRules::kFile && buf_[pos_] == static_cast<char>(26)) {
    ended_ = true;
    return Status::kEnd;
  }

  kept_.clear();
  length_ = 0;
  bool in_buffer = true;  // the line so far is buf_[start, pos_) and nothing was kept
  std::size_t start = pos_;
  char last = '\0';  // the last byte of the line so far, kept or not
  for (;;) {
    const char* p = buf_.data() + pos_;
    const char* stop = buf_.data() + end_;
    // File lines end at the next carriage return or line feed; console lines at a line feed.
    const char* hit;
    if (rules_ == mv5::recio::LineRules::kFile) {
      hit = mv5::recio::next_line_end(p, stop);
    } else {
      const void* q = std::memchr(p, '\n', static_cast<std::size_t>(stop - p));
      hit = q != nullptr ? static_cast<const char*>(q) : stop;
    }
    std::size_t n = static_cast<std::size_t>(hit - p);
    length_ += n;
    if (n > 0) last = p[n - 1];
    if (hit < stop) {
      if (in_buffer) {
        line_ = std::string_view(buf_.data() + start, (pos_ - start) + n);
      } else {
        kept_.append(p, std::min(n, kMaxKept - std::min(kMaxKept, kept_.size())));
        line_ = kept_;
      }
      if (line_.size() > kMaxKept) line_ = line_.substr(0, kMaxKept);
      pos_ += n + 1;
      if (*hit == '\r') skip_lf_ = true;
      break;
    }
    // The line goes on past the buffer: keep what fits and read on.
    if (in_buffer) {
      kept_.assign(buf_.data() + start, std::min(pos_ - start + n, kMaxKept));
      in_buffer = false;
    } else {
      kept_.append(p, std::min(n, kMaxKept - std::min(kMaxKept, kept_.size())));
    }
    pos_ = end_;
    if (!refill()) {
      if (error_ != 0) return Status::kError;
      ended_ = true;  // a last line without a line end
      line_ = kept_;
      break;
    }
  }
  if (rules_ == mv5::recio::LineRules::kConsole && last == '\r') {
    // The CR of a CR LF typed line end is no part of the line, however long the line is.
    --length_;
    if (line_.size() > length_) line_.remove_suffix(1);
  }
  ++number_;
  return Status::kOk;
}

}  // namespace fuzzref
