#include "run/split/range_lines.h"

#include <algorithm>
#include <cerrno>

#include "run/split/uninit.h"

namespace mv5::run {

using What = recio::LineScanner::What;

std::unique_ptr<char[]> Buffers::take() {
  const std::lock_guard<std::mutex> lock(m_);
  if (free_.empty()) return uninitialized_array<char>(size_);
  std::unique_ptr<char[]> b = std::move(free_.back());
  free_.pop_back();
  return b;
}

void Buffers::give(std::unique_ptr<char[]> b) {
  const std::lock_guard<std::mutex> lock(m_);
  free_.push_back(std::move(b));
}

bool RangeLines::read_more() {
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece_ - have_, to_ - at_));
  const long got = file_.read_at(buf_.get() + have_, want, at_);
  if (got <= 0) {
    error_ = got < 0 && errno != 0 ? errno : EIO;
    return false;
  }
  have_ += static_cast<std::size_t>(got);
  at_ += static_cast<std::uint64_t>(got);
  return true;
}

bool RangeLines::next() {
  bool copied = false;  // the line began in an earlier piece: what is kept of it is in kept_
  for (;;) {
    if (pos_ == have_ && at_ < to_) {
      pos_ = have_ = 0;
      if (!read_more()) return false;
    }
    char* const buf = buf_.get();
    const recio::LineScanner::Step s = scan_.step(buf + pos_, buf + have_, at_ >= to_);
    pos_ = static_cast<std::size_t>(s.next - buf);
    if (s.what == What::kCtrlZ) {
      ctrl_z_ = true;
      return false;
    }
    if (s.what == What::kEnd) return false;
    if (!copied) {
      start_ = at_ - (have_ - static_cast<std::size_t>(s.begin - buf));
      kept_.clear();
    }
    if (s.what == What::kMore || copied || s.cr_open) {
      kept_.append(s.begin, s.keep);
      copied = true;
      line_ = kept_;
    } else {
      line_ = std::string_view(s.begin, s.keep);
    }
    if (s.what == What::kMore) continue;
    length_ = s.length;
    end_ = s.end;
    if (end_ == recio::LineEnd::kNone) {
      error_ = EIO;  // the range ends inside a line
      return false;
    }
    if (s.cr_open) {
      // The carriage return was the piece's last byte: the next byte tells whether a line feed
      // is part of its end.
      pos_ = have_ = 0;
      if (!read_more()) return false;
      const char* const after = recio::LineScanner::after_cr(buf, buf + have_);
      if (after != buf) end_ = recio::LineEnd::kCrLf;
      pos_ = static_cast<std::size_t>(after - buf);
      scan_.set_state({});
    }
    return true;
  }
}

std::uint64_t line_start_after(const recio::FdSource& file, std::uint64_t cut, std::uint64_t to) {
  char buf[4096];
  std::uint64_t at = cut - 1;
  recio::LineScanner scan;
  scan.start_inside();
  bool cr_open = false;
  while (at < to) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, to - at));
    const long got = file.read_at(buf, want, at);
    if (got <= 0) return to;  // the survey meets the error itself
    const char* const stop = buf + got;
    if (cr_open)
      return at + static_cast<std::uint64_t>(recio::LineScanner::after_cr(buf, stop) - buf);
    const recio::LineScanner::Step s =
        scan.step(buf, stop, at + static_cast<std::uint64_t>(got) >= to);
    if (s.what == What::kLine && !s.cr_open) return at + static_cast<std::uint64_t>(s.next - buf);
    cr_open = s.cr_open;
    at += static_cast<std::uint64_t>(got);
  }
  return to;
}

std::uint64_t complete_lines_end(const recio::FdSource& file, std::uint64_t from,
                                 std::uint64_t to) {
  char buf[4096];
  std::uint64_t end = to;
  while (end > from) {
    const std::uint64_t start = end - std::min<std::uint64_t>(sizeof buf, end - from);
    const auto n = static_cast<std::size_t>(end - start);
    if (file.read_at(buf, n, start) != static_cast<long>(n)) return from;
    const char* const e = recio::LineScanner::after_last_known_end(buf, buf + n, end == to);
    if (e != nullptr) return start + static_cast<std::uint64_t>(e - buf);
    end = start;
  }
  return from;
}

std::uint64_t tap_line_start(const recio::FdSource& file, const files::LineTap& tap,
                             std::uint64_t at, std::uint64_t to) {
  if (tap.at_line_start()) return at;
  char buf[4096];
  recio::LineScanner scan;
  scan.start_inside();
  bool cr_open = false;
  while (at < to) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, to - at));
    const long got = file.read_at(buf, want, at);
    if (got <= 0) return to;
    const char* p = buf;
    const char* const stop = buf + got;
    if (cr_open) {
      if (recio::LineScanner::after_cr(p, stop) != p) return at + 1;
      // After a lone carriage return the tap has begun the next line.
      scan.start_inside();
      cr_open = false;
    }
    for (;;) {
      const recio::LineScanner::Step s = scan.step(p, stop, false);
      if (s.what != What::kLine) break;
      if (s.cr_open) {
        cr_open = true;
        break;
      }
      if (s.end != recio::LineEnd::kCr) return at + static_cast<std::uint64_t>(s.next - buf);
      // After a lone carriage return the tap has begun the next line.
      scan.start_inside();
      p = s.next;
    }
    at += static_cast<std::uint64_t>(got);
  }
  return to;
}

std::uint64_t after_cr(const recio::FdSource& file, std::uint64_t at) {
  char c = 0;
  if (file.read_at(&c, 1, at) != 1) return at;
  return at + static_cast<std::uint64_t>(recio::LineScanner::after_cr(&c, &c + 1) - &c);
}

}  // namespace mv5::run
