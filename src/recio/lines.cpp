#include "recio/lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "format.h"

namespace mv5::recio {

FdSource::~FdSource() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

long FdSource::read(char* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buf, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

long StringSource::read(char* buf, std::size_t n) {
  std::size_t take = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, take);
  pos_ += take;
  return static_cast<long>(take);
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool FdSink::write(const char* p, std::size_t n) { return write_all(fd_, p, n); }

BufferedSink::BufferedSink(ByteSink& sink, std::size_t capacity) : sink_(sink), buf_(capacity) {}

void BufferedSink::put_through(std::string_view s) {
  total_ += s.size();
  if (error_ != 0) return;
  if (s.size() > buf_.size() - used_) {
    if (!flush()) return;
    if (s.size() >= buf_.size()) {
      if (!sink_.write(s.data(), s.size())) error_ = errno ? errno : EIO;
      return;
    }
  }
  std::memcpy(buf_.data() + used_, s.data(), s.size());
  used_ += s.size();
}

void BufferedSink::put(char c) {
  if (used_ == buf_.size() && !flush()) return;
  if (error_ != 0) return;
  buf_[used_++] = c;
  ++total_;
}

bool BufferedSink::flush() {
  if (error_ == 0 && used_ > 0 && !sink_.write(buf_.data(), used_)) error_ = errno ? errno : EIO;
  used_ = 0;
  return error_ == 0;
}

LineReader::LineReader(ByteSource& source, LineRules rules, std::size_t buffer_size)
    : source_(source), rules_(rules), buf_(buffer_size) {
  kept_.reserve(kMaxKept);
}

bool LineReader::refill() {
  if (error_ != 0) return false;
  long got = source_.read(buf_.data(), buf_.size());
  if (got < 0) {
    error_ = errno ? errno : EIO;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  next_cr_ = kUnknown;
  next_lf_ = kUnknown;
  consumed_ += end_;
  return got > 0;
}

std::size_t LineReader::next_of(char c, std::size_t& cached) {
  if (cached == kUnknown || cached < pos_) {
    const void* q = std::memchr(buf_.data() + pos_, c, end_ - pos_);
    cached =
        q != nullptr ? static_cast<std::size_t>(static_cast<const char*>(q) - buf_.data()) : end_;
  }
  return cached;
}

LineReader::Status LineReader::next() {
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
  if (rules_ == LineRules::kFile && buf_[pos_] == static_cast<char>(kCodeCtrlZ)) {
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
    // File lines end at the next carriage return or line feed, each found by memchr and kept
    // until the line reaches it, so a file with only one kind of line end is still scanned
    // once; console lines end at a line feed.
    const char* hit = buf_.data() + (rules_ == LineRules::kFile ? std::min(next_of('\r', next_cr_),
                                                                           next_of('\n', next_lf_))
                                                                : next_of('\n', next_lf_));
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
  if (rules_ == LineRules::kConsole && last == '\r') {
    // The CR of a CR LF typed line end is no part of the line, however long the line is.
    --length_;
    if (line_.size() > length_) line_.remove_suffix(1);
  }
  ++number_;
  return Status::kOk;
}

}  // namespace mv5::recio
