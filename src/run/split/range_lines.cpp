/*
 * Reads lines by file position, each reader with its own offsets and a piece buffer borrowed from
 * a locked pool. RangeLines cuts a range with the line scanner; LineLengths packs the lengths and
 * ends it is given; KeptLines walks those again and checks only that each end stands at its place.
 * In both readers the unread bytes are buf_[pos_, have_) and at_ is the file place of buf_[have_].
 * A line is a view of the buffer, or of kept_ when it crosses pieces, and holds until the next
 * call of next(). The free functions find places where ranges may begin or end.
 */
#include "run/split/range_lines.h"

#include <algorithm>
#include <cerrno>

#include "run/split/uninit.h"

namespace mv5::run {

using What = recio::LineScanner::What;

// The lock covers only the free list; a buffer belongs to its lease until give(). Its bytes are
// uninitialized or left from an earlier lease, so readers must stay below have_.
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
  // Capped at to_, so bytes of the next range never enter the buffer.
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece_ - have_, to_ - at_));
  const long got = file_.read_at(buf_.get() + have_, want, at_);
  if (got <= 0) {
    // A read of 0 bytes before to_ means the file is now shorter than the range, so it counts as
    // EIO.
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
    // Refilled only when used up. At to_ there is no refill: the scanner gets an empty span and
    // the last-piece flag.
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
      // Example: 4096 bytes read from place 8192 leave at_ at 12288; a line beginning at buffer
      // offset 100 starts at 12288 - 3996 = 8292.
      start_ = at_ - (have_ - static_cast<std::size_t>(s.begin - buf));
      kept_.clear();
    }
    // The next read overwrites the buffer, so a line that needs one must be copied first. line_ is
    // set again after each append, as the append may move the string's storage.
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
      // The open carriage return was settled here, outside step(), so the scanner must not carry
      // it into the next line.
      scan_.set_state({});
    }
    return true;
  }
}

bool LineLengths::add(const Line& line, std::atomic<std::int64_t>& room) {
  if (!kept_) return false;
  auto charge = [&](std::size_t n) {
    const auto bytes = static_cast<std::int64_t>(n);
    // Taken first and put back if too much: with 100 bytes of room, asking 128 leaves -28, sees
    // the old 100 and restores it. Another thread may fail in that moment, which costs only its
    // kept lengths. Relaxed order will do, since the counter guards no other data.
    if (room.fetch_sub(bytes, std::memory_order_relaxed) < bytes) {
      room.fetch_add(bytes, std::memory_order_relaxed);
      return false;
    }
    charged_ += bytes;
    return true;
  };
  // Room is charged for capacity, before it is allocated: 64 codes (128 bytes) at first, then as
  // many again as there are.
  if (codes_.size() == codes_.capacity()) {
    const std::size_t more = std::max<std::size_t>(64, codes_.capacity());
    if (!charge(more * sizeof(std::uint16_t))) {
      drop(room);
      return false;
    }
    codes_.reserve(codes_.capacity() + more);
  }
  // A length of exactly 16383 goes beside too, since that value in the low 14 bits is the mark.
  const bool is_long = line.length >= kLong;
  if (is_long) {
    if (long_.size() == long_.capacity()) {
      const std::size_t more = std::max<std::size_t>(8, long_.capacity());
      if (!charge(more * sizeof(std::uint64_t))) {
        drop(room);
        return false;
      }
      long_.reserve(long_.capacity() + more);
    }
    long_.push_back(line.length);
  }
  // A line of 20000 bytes stores 0x3fff here and 20000 in long_; one of 80 bytes stores 80 and
  // nothing beside.
  codes_.push_back(static_cast<std::uint16_t>(static_cast<unsigned>(line.end) << 14 |
                                              (is_long ? kLong : line.length)));
  return true;
}

void LineLengths::drop(std::atomic<std::int64_t>& room) {
  room.fetch_add(charged_, std::memory_order_relaxed);
  charged_ = 0;
  kept_ = false;
  // Swapping with an empty vector frees the storage, which clear() would keep although its room
  // has been given back.
  std::vector<std::uint16_t>().swap(codes_);
  std::vector<std::uint64_t>().swap(long_);
}

// Long lengths have no index of their own, so those before `first` are counted to find where long_
// goes on. This takes time linear in `first`, which must not exceed the number of lines.
LineLengths::Walk::Walk(const LineLengths& of, std::size_t first)
    : of_(of),
      at_(first),
      long_at_(static_cast<std::size_t>(
          std::count_if(of.codes_.begin(), of.codes_.begin() + static_cast<std::ptrdiff_t>(first),
                        [](std::uint16_t c) { return (c & kLong) == kLong; }))) {}

// Has no check for the end: the caller must count the lines, as KeptLines does with left_.
LineLengths::Line LineLengths::Walk::next() {
  const std::uint16_t c = of_.codes_[at_++];
  Line l;
  l.end = static_cast<recio::LineEnd>(c >> 14);
  l.length = (c & kLong) == kLong ? of_.long_[long_at_++] : c & kLong;
  return l;
}

namespace {

bool ends_at(const char* p, recio::LineEnd end) {
  switch (end) {
    case recio::LineEnd::kLf:
      return p[0] == '\n';
    case recio::LineEnd::kCr:
      return p[0] == '\r';
    case recio::LineEnd::kCrLf:
      return p[0] == '\r' && p[1] == '\n';
    case recio::LineEnd::kNone:
      break;
  }
  return false;
}

}  // namespace

bool KeptLines::read_more() {
  // Drops what is in the buffer, so it may be called only once pos_ has reached have_.
  pos_ = have_ = 0;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece_, to_ - at_));
  if (want == 0) return fail();  // the lengths go on past the lines' end
  const long got = file_.read_at(buf_.get(), want, at_);
  if (got <= 0) {
    error_ = got < 0 && errno != 0 ? errno : EIO;
    return false;
  }
  have_ = static_cast<std::size_t>(got);
  at_ += static_cast<std::uint64_t>(got);
  return true;
}

bool KeptLines::next() {
  // A loop, not a test, so that runs without lines are passed over.
  while (left_ == 0) {
    if (run_ == runs_.size()) {
      // Every byte up to the end, and no more, was a line's.
      if (at_ - (have_ - pos_) != to_) return fail();
      return false;
    }
    const Run& r = runs_[run_++];
    walk_.emplace(*r.lengths, r.first);
    left_ = r.end - r.first;
  }
  --left_;
  const LineLengths::Line l = walk_->next();
  const auto keep =
      static_cast<std::size_t>(std::min<std::uint64_t>(l.length, recio::LineScanner::kMaxKept));
  const std::size_t end_bytes = l.end == recio::LineEnd::kCrLf ? 2 : 1;
  char* const buf = buf_.get();
  // The quick way needs the line and its end whole in the buffer, which also lets ends_at() look
  // at two bytes. A line longer than kMaxKept never goes this way.
  if (l.length == keep && have_ - pos_ >= keep + end_bytes) {
    const char* const p = buf + pos_;
    if (!ends_at(p + keep, l.end)) return fail();
    line_ = std::string_view(p, keep);
    pos_ += keep + end_bytes;
    return true;
  }
  // A line that goes on past what was read: its kept bytes copied, the rest passed over.
  kept_.clear();
  for (std::size_t want = keep; want > 0;) {
    if (pos_ == have_ && !read_more()) return false;
    const std::size_t take = std::min(want, have_ - pos_);
    kept_.append(buf + pos_, take);
    pos_ += take;
    want -= take;
  }
  const std::uint64_t skip = l.length - keep;
  if (skip <= have_ - pos_) {
    pos_ += static_cast<std::size_t>(skip);
  } else {
    // The rest is jumped over unread: with 100 bytes left in the buffer and 5000 to skip, at_
    // moves on by 4900.
    at_ += skip - (have_ - pos_);
    pos_ = have_ = 0;
    if (at_ > to_) return fail();
  }
  const char end[2] = {l.end == recio::LineEnd::kLf ? '\n' : '\r', '\n'};
  // Checked byte by byte, because a CR LF may be split between two pieces.
  for (std::size_t k = 0; k < end_bytes; ++k) {
    if (pos_ == have_ && !read_more()) return false;
    if (buf[pos_] != end[k]) return fail();
    ++pos_;
  }
  line_ = kept_;
  return true;
}

std::uint64_t line_start_after(const recio::FdSource& file, std::uint64_t cut, std::uint64_t to) {
  char buf[4096];
  // Begins one byte early, as if inside a line: with a line feed at 99 and a cut at 100, the scan
  // meets it and returns 100 itself. The cut must therefore be above 0.
  std::uint64_t at = cut - 1;
  recio::LineScanner scan;
  scan.start_inside();
  bool cr_open = false;
  while (at < to) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, to - at));
    const long got = file.read_at(buf, want, at);
    if (got <= 0) return to;  // the survey meets the error itself
    const char* const stop = buf + got;
    // The last piece ended in a carriage return, so the line start is here, or one further if this
    // piece begins with a line feed.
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
    // Goes backwards in blocks: from 0 to 10000 they start at 5904, 1808 and 0.
    const std::uint64_t start = end - std::min<std::uint64_t>(sizeof buf, end - from);
    const auto n = static_cast<std::size_t>(end - start);
    if (file.read_at(buf, n, start) != static_cast<long>(n)) return from;
    // Only the block that touches `to` can end in an undecided carriage return. For an earlier
    // block the following byte was already searched, and a line feed there would have been found.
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
      // The line feed that completes the CR LF is this piece's first byte, so the line starts one
      // past it.
      if (recio::LineScanner::after_cr(p, stop) != p) return at + 1;
      // After a lone carriage return the tap has begun the next line.
      scan.start_inside();
      cr_open = false;
    }
    for (;;) {
      // Never flagged as the last piece, so a carriage return in the final byte stays open and
      // yields `to`, not a line start.
      const recio::LineScanner::Step s = scan.step(p, stop, false);
      if (s.what != What::kLine) break;
      if (s.cr_open) {
        cr_open = true;
        break;
      }
      // Example: from place 0 inside a line, the bytes a, CR, b, LF, c give 4; the lone carriage
      // return at 1 is passed over.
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
  // At the end of the file or on a failed read there is no line feed to pass, so the place stays
  // as it is.
  if (file.read_at(&c, 1, at) != 1) return at;
  return at + static_cast<std::uint64_t>(recio::LineScanner::after_cr(&c, &c + 1) - &c);
}

}  // namespace mv5::run
