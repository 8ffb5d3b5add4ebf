// The file line rules, written once: a step over bytes with carried state, which every reader,
// cutter and observer of file lines drives.
//
// A file line ends at a carriage return (a line feed right after it is part of that end) or at a
// lone line feed; a last line without a line end is still a line; a Ctrl-Z where a line would
// begin ends the data, inside a line it is an ordinary byte; of a line of any length only the
// first bytes are kept (kMaxKept, or less for a caller that needs less), the rest is only
// counted. Console lines end at a line feed, less a carriage return just before it.
//
// The bytes may come in windows of any size: a step looks at one window, and what a line needs
// from the next (its rest, or the byte after its carriage return) is carried over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "format.h"

namespace mv5::recio {

// The first carriage return or line feed in [p, stop), or stop: sixteen bytes at a time where the
// machine has the vectors for it, so that each byte of a file is looked at once.
const char* next_line_end(const char* p, const char* stop);

// How a line ended.
enum class LineEnd : std::uint8_t { kCrLf, kCr, kLf, kNone };

enum class LineRules : std::uint8_t { kFile, kConsole };

class LineScanner {
 public:
  static constexpr std::size_t kMaxKept = 4096;

  enum class What : std::uint8_t {
    kLine,   // a line ended in the window: [begin, begin + n) are its last bytes
    kMore,   // the window ends inside a line: [begin, begin + n) are some of its bytes
    kCtrlZ,  // a Ctrl-Z where a line would begin: the data ends (and every step says so again)
    kEnd,    // the end of the data
  };
  struct Step {
    What what = What::kEnd;
    const char* begin = nullptr;
    std::size_t n = 0;
    std::size_t keep = 0;          // how many of the n bytes are among the line's kept bytes
    LineEnd end = LineEnd::kNone;  // kLine: how it ended
    std::uint64_t length = 0;      // kLine: the line's full length; kMore: its bytes so far
    const char* next = nullptr;    // where the next step begins
    // The line ended at a carriage return that is the window's last byte: its end is kCr until
    // the next step finds a line feed first (which that step then takes, telling lf_taken).
    bool cr_open = false;
    bool lf_taken = false;  // this step began by taking the line feed after the last line's CR
  };

  explicit LineScanner(LineRules rules = LineRules::kFile, std::size_t kept = kMaxKept)
      : rules_(rules), kept_(kept) {}

  // One step over [p, stop); `last`: nothing follows stop, the data ends there.
  Step step(const char* p, const char* stop, bool last) {
    Step s;
    if (cr_open_ && p < stop) {
      cr_open_ = false;
      if (*p == '\n') {
        ++p;
        s.lf_taken = true;
      }
    }
    if (stopped_) return at(s, What::kCtrlZ, p);
    if (!in_line_) {
      if (p == stop) {
        if (last) cr_open_ = false;
        return at(s, last ? What::kEnd : What::kMore, p);
      }
      if (rules_ == LineRules::kFile && static_cast<unsigned char>(*p) == kCodeCtrlZ) {
        stopped_ = true;
        return at(s, What::kCtrlZ, p);
      }
    }
    const char* const hit = rules_ == LineRules::kFile ? next_line_end(p, stop) : next_lf(p, stop);
    s.begin = p;
    s.n = static_cast<std::size_t>(hit - p);
    s.keep = static_cast<std::size_t>(
        std::min<std::uint64_t>(s.n, kept_ - std::min<std::uint64_t>(kept_, length_)));
    length_ += s.n;
    if (s.n > 0) last_ = p[s.n - 1];
    if (hit == stop && !last) {
      in_line_ = true;
      s.what = What::kMore;
      s.length = length_;
      s.next = stop;
      return s;
    }
    s.what = What::kLine;
    s.next = hit;
    if (rules_ == LineRules::kConsole) {
      s.end = hit == stop ? LineEnd::kNone : LineEnd::kLf;
      if (hit != stop) ++s.next;
      if (last_ == '\r') {
        // The CR of a CR LF typed line end is no part of the line, however long the line is
        // (what was kept of it in an earlier window is cut back to the length).
        if (hit != stop) s.end = LineEnd::kCrLf;
        --length_;
        if (s.n > 0 && s.keep == s.n) --s.keep;
      }
    } else if (hit == stop) {
      s.end = LineEnd::kNone;
    } else if (*hit == '\n') {
      s.end = LineEnd::kLf;
      ++s.next;
    } else {
      s.end = LineEnd::kCr;
      ++s.next;
      if (s.next == stop) {
        cr_open_ = !last;
        s.cr_open = cr_open_;
      } else if (*s.next == '\n') {
        s.end = LineEnd::kCrLf;
        ++s.next;
      }
    }
    s.length = length_;
    length_ = 0;
    last_ = '\0';
    in_line_ = false;
    return s;
  }

  // Where a scan stands between steps.
  struct State {
    bool cr_open = false;  // a line feed next is the end of the line before
    bool stopped = false;  // a Ctrl-Z was met
  };
  // Only between lines (not inside one).
  State state() const { return {cr_open_, stopped_}; }
  void set_state(State s) {
    cr_open_ = s.cr_open;
    stopped_ = s.stopped;
    in_line_ = false;
    length_ = 0;
  }
  // Go on from the middle of a line whose start was not seen (a cut into a file): the next line
  // the steps yield is that line's rest, and no Ctrl-Z counts before its end.
  void start_inside() {
    *this = LineScanner(rules_, kept_);
    in_line_ = true;
  }
  bool inside_line() const { return in_line_; }

  // Where the next line begins at p, after a line that ended at a carriage return just before
  // p: past a line feed that is the rest of a CR LF.
  static const char* after_cr(const char* p, const char* stop) {
    return p < stop && *p == '\n' ? p + 1 : p;
  }
  // Whether a reader that stands right after a line's CR or LF (not past the LF of a CR LF)
  // must still take a line feed as part of that end.
  static bool lf_may_follow(LineEnd end) { return end == LineEnd::kCr || end == LineEnd::kCrLf; }

  // After the last line end in [p, stop) whose kind is known, or null: a line feed, or a
  // carriage return with a byte after it; `stop_is_end`: no byte follows stop yet.
  static const char* after_last_known_end(const char* p, const char* stop, bool stop_is_end) {
    for (const char* q = stop; q-- != p;) {
      if (*q == '\n' || (*q == '\r' && (q + 1 != stop || !stop_is_end))) return q + 1;
    }
    return nullptr;
  }

  // The first line start after the first line end at or after `from` (a line feed after a CR
  // taken with it), in [from, stop) as the whole of what follows; stop when there is none.
  static const char* line_start_after(const char* from, const char* stop) {
    LineScanner scan;
    scan.start_inside();
    return scan.step(from, stop, true).next;
  }

 private:
  static const char* next_lf(const char* p, const char* stop) { return std::find(p, stop, '\n'); }
  static Step at(Step s, What what, const char* p) {
    s.what = what;
    s.begin = p;
    s.next = p;
    return s;
  }

  LineRules rules_;
  std::size_t kept_;
  std::uint64_t length_ = 0;  // of the line begun, so far
  char last_ = '\0';          // its last byte so far
  bool in_line_ = false;
  bool cr_open_ = false;
  bool stopped_ = false;
};

}  // namespace mv5::recio
