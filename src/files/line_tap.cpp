/*
 * Passes an inner source's bytes through unchanged while cutting them into lines for the observer.
 * Both read() and the header's see() feed scan(), which carries an unfinished line from one call
 * to the next in the members; end_line() reports that line and resets them. see_end() comes last,
 * to tell a line still held.
 */
#include "files/line_tap.h"

#include <algorithm>

#include "format.h"

namespace mv5::files {

long LineTap::read(char* buf, std::size_t n) {
  const long got = inner_.read(buf, n);
  if (got > 0 && !stopped_) scan(buf, buf + got);
  // A negative result neither scans nor ends the line, so a held line stays as it is.
  if (got == 0) see_end();
  return got;
}

void LineTap::see_end() {
  if (stopped_) return;
  stopped_ = true;
  if (after_cr_) {
    end_line(LineEnd::kCr);
  } else if (open_) {
    end_line(LineEnd::kNone);
  }
}

void LineTap::end_line(LineEnd end) {
  observer_.line(kept_, end, length_);
  kept_.clear();
  length_ = 0;
  open_ = false;
  after_cr_ = false;
}

void LineTap::scan(const char* p, const char* stop) {
  while (p < stop) {
    if (after_cr_) {
      if (*p == '\n') {
        end_line(LineEnd::kCrLf);
        ++p;
        continue;
      }
      // Any byte but LF proves the CR stood alone; that byte is then handled below as the start of
      // the next line.
      end_line(LineEnd::kCr);
    }
    if (!open_) {
      if (static_cast<unsigned char>(*p) == kCodeCtrlZ) {
        stopped_ = true;
        observer_.ctrl_z();
        return;
      }
      open_ = true;
    }
    const char* hit = recio::next_line_end(p, stop);
    const auto len = static_cast<std::size_t>(hit - p);
    // The common line, begun and ended in this read with its whole end in view: told from the
    // read's own bytes, nothing copied.
    if (length_ == 0 && hit < stop && (*hit == '\n' || hit + 1 < stop)) {
      LineEnd end = LineEnd::kLf;
      const char* next = hit + 1;
      if (*hit == '\r') {
        end = *next == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
        if (end == LineEnd::kCrLf) ++next;
      }
      observer_.line(std::string_view(p, std::min(len, kKept)), end, len);
      open_ = false;
      p = next;
      continue;
    }
    // Only the kept bytes are capped: a 700-byte line is told with 600 bytes and length 700.
    if (kept_.size() < kKept) kept_.append(p, std::min(len, kKept - kept_.size()));
    length_ += len;
    p = hit;
    if (p == stop) return;
    if (*p == '\n') {
      end_line(LineEnd::kLf);
    } else {
      after_cr_ = true;
    }
    ++p;
  }
}

}  // namespace mv5::files
