// The lines of a byte range of a regular file, read at their places from several threads at
// once, and the places in a file where such ranges can begin and end. The range loop
// (run/split/ranges.h) cuts a file with them; every rule of where a line ends is the line
// scanner's (recio/line_scan.h).
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/line_tap.h"
#include "recio/line_scan.h"
#include "recio/lines.h"

namespace mv5::run {

// Buffers of one size lent to the tasks in turn, so that a task does not touch fresh memory (the
// system's first touch of each page costs as much as reading into it): no more are ever made
// than tasks run at once.
class Buffers {
 public:
  explicit Buffers(std::size_t size) : size_(size) {}
  class Lease {
   public:
    explicit Lease(Buffers& from) : from_(from), buf_(from.take()) {}
    ~Lease() { from_.give(std::move(buf_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    char* get() const { return buf_.get(); }

   private:
    Buffers& from_;
    std::unique_ptr<char[]> buf_;
  };
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> take();
  void give(std::unique_ptr<char[]> b);

  std::size_t size_;
  std::mutex m_;
  std::vector<std::unique_ptr<char[]>> free_;
};

// The lines of [from, to) of a file, read at their places by the file line rules. `to` is a line
// start (the line before it ended there), so every line ends inside the range: one that does
// not is the mark of a file that changed, a read error (EIO). A Ctrl-Z where a line begins ends
// the lines (ctrl_z() tells).
class RangeLines {
 public:
  RangeLines(const recio::FdSource& file, std::uint64_t from, std::uint64_t to, Buffers& buffers)
      : file_(file), piece_(buffers.size()), buf_(buffers), at_(from), to_(to) {}

  // The next line; false at the end of the range, at a Ctrl-Z or on an error (error() tells).
  bool next();
  std::string_view line() const { return line_; }  // its first LineScanner::kMaxKept bytes
  std::uint64_t length() const { return length_; }
  recio::LineEnd end() const { return end_; }
  std::uint64_t start() const { return start_; }  // the place of its first byte
  int error() const { return error_; }
  bool ctrl_z() const { return ctrl_z_; }

 private:
  bool read_more();

  const recio::FdSource& file_;
  std::size_t piece_;
  Buffers::Lease buf_;
  std::size_t pos_ = 0, have_ = 0;
  std::uint64_t at_;  // the place of buf_[have_]
  std::uint64_t to_;
  recio::LineScanner scan_;
  std::string kept_;
  std::string_view line_;
  std::uint64_t length_ = 0;
  recio::LineEnd end_ = recio::LineEnd::kLf;
  std::uint64_t start_ = 0;
  int error_ = 0;
  bool ctrl_z_ = false;
};

// Each line's length and end as a survey cut them, two bytes a line (a line of 16383 bytes or
// more takes eight more beside), so that the lines can be read again without cutting them. Their
// room comes from a budget that the ranges of a run share; where it runs out, the lengths are
// dropped and the lines are cut again.
class LineLengths {
 public:
  struct Line {
    std::uint64_t length = 0;  // without its end
    recio::LineEnd end = recio::LineEnd::kLf;
  };
  // A line after the others; false when the room ran out (the lengths are then dropped, and
  // their room given back).
  bool add(const Line& line, std::atomic<std::int64_t>& room);
  bool kept() const { return kept_; }
  std::size_t size() const { return codes_.size(); }

  // The lines from `first` on, one after the other.
  class Walk {
   public:
    Walk(const LineLengths& of, std::size_t first);
    Line next();

   private:
    const LineLengths& of_;
    std::size_t at_, long_at_;
  };

 private:
  static constexpr std::uint16_t kLong = 0x3fff;  // the length is beside, in long_
  void drop(std::atomic<std::int64_t>& room);

  std::vector<std::uint16_t> codes_;  // the end's kind in the top two bits, the length below
  std::vector<std::uint64_t> long_;
  std::int64_t charged_ = 0;
  bool kept_ = true;
};

// The lines of [from, to) of a file read again at their places by the lengths a survey kept,
// the runs of lines given one after the other, without cutting them: a line whose end is not
// at its place, lengths that end before `to` or go on past it, are the mark of a file that
// changed since the survey, a read error (EIO).
class KeptLines {
 public:
  struct Run {
    const LineLengths* lengths = nullptr;
    std::size_t first = 0, end = 0;  // the lines [first, end) of *lengths
  };
  KeptLines(const recio::FdSource& file, std::uint64_t from, std::uint64_t to,
            std::vector<Run> runs, Buffers& buffers)
      : file_(file),
        piece_(buffers.size()),
        buf_(buffers),
        at_(from),
        to_(to),
        runs_(std::move(runs)) {}

  // The next line; false after the last or on an error (error() tells).
  bool next();
  std::string_view line() const { return line_; }  // its first LineScanner::kMaxKept bytes
  int error() const { return error_; }

 private:
  bool read_more();
  bool fail() {
    error_ = EIO;
    return false;
  }

  const recio::FdSource& file_;
  std::size_t piece_;
  Buffers::Lease buf_;
  std::size_t pos_ = 0, have_ = 0;
  std::uint64_t at_;  // the place of buf_[have_]
  std::uint64_t to_;
  std::vector<Run> runs_;
  std::size_t run_ = 0, left_ = 0;  // the run under way, and its lines not yet read
  std::optional<LineLengths::Walk> walk_;
  std::string kept_;
  std::string_view line_;
  int error_ = 0;
};

// The first line start at or after cut (from < cut < to): after the first line end at or after
// the byte before the cut, a carriage return's line feed with it; `to` when there is none.
std::uint64_t line_start_after(const recio::FdSource& file, std::uint64_t cut, std::uint64_t to);

// Where the complete lines of [from, to) end: after the last line end whose kind is known (a
// carriage return in the last byte may yet be followed by a line feed). `from` when none is.
std::uint64_t complete_lines_end(const recio::FdSource& file, std::uint64_t from, std::uint64_t to);

// The first place at or after `at` where a tap that has seen the bytes before it stands at a line
// start: after the line end of the line it is in, which must be a line feed or CR LF (after a
// lone carriage return the tap waits for the next byte). `to` when there is none before it.
std::uint64_t tap_line_start(const recio::FdSource& file, const files::LineTap& tap,
                             std::uint64_t at, std::uint64_t to);

// Where a reader that stood right after a line's carriage return at `at` goes on: past a line
// feed there.
std::uint64_t after_cr(const recio::FdSource& file, std::uint64_t at);

}  // namespace mv5::run
