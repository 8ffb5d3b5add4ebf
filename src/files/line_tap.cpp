#include "files/line_tap.h"

#include "format.h"

namespace mv5::files {

long LineTap::read(char* buf, std::size_t n) {
  const long got = inner_.read(buf, n);
  if (told_) {
    read_told_ = true;
    if (got == 0) source_ended_ = true;
    return got;
  }
  if (got > 0 && !stopped_) scan(buf, buf + got);
  if (got == 0) see_end();
  return got;
}

void LineTap::see_end() {
  if (stopped_) return;
  stopped_ = true;
  if (after_cr_) {
    end_line(LineEnd::kCr);
    return;
  }
  const recio::LineScanner::Step s = scan_.step(nullptr, nullptr, true);
  if (s.what == recio::LineScanner::What::kLine) {
    length_ = s.length;
    end_line(s.end);
  }
}

void LineTap::end_line(LineEnd end) {
  tell(kept_, end, length_);
  kept_.clear();
  length_ = 0;
  copied_ = false;
  after_cr_ = false;
}

const char* LineTap::whole_lines(const char* p, const char* stop) {
  while (p < stop && static_cast<unsigned char>(*p) != kCodeCtrlZ) {
    const char* const hit = recio::next_line_end(p, stop);
    LineEnd end = LineEnd::kLf;
    const char* next = hit + 1;
    if (hit == stop) break;
    if (*hit == '\r') {
      // The kind of a line end at the read's last byte is known only from the next read's.
      if (next == stop) break;
      end = *next == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
      if (end == LineEnd::kCrLf) ++next;
    }
    const auto length = static_cast<std::size_t>(hit - p);
    tell(std::string_view(p, length < kKept ? length : kKept), end, length);
    p = next;
  }
  return p;
}

void LineTap::scan(const char* p, const char* stop) {
  using What = recio::LineScanner::What;
  for (;;) {
    // Between lines, with nothing carried over, the lines wholly in view are cut here, as the
    // scanner would cut them; the scanner takes the rest.
    if (!after_cr_ && !copied_ && !scan_.inside_line()) p = whole_lines(p, stop);
    const bool resolves = after_cr_ && p < stop;
    const recio::LineScanner::Step s = scan_.step(p, stop, false);
    // The line waiting for the byte after its carriage return.
    if (resolves) end_line(s.lf_taken ? LineEnd::kCrLf : LineEnd::kCr);
    switch (s.what) {
      case What::kLine:
        if (!copied_ && !s.cr_open) {
          // The common line, begun and ended in this read with its whole end in view: told
          // from the read's own bytes, nothing copied.
          tell(std::string_view(s.begin, s.keep), s.end, s.length);
        } else {
          kept_.append(s.begin, s.keep);
          length_ = s.length;
          if (s.cr_open) {
            after_cr_ = true;
          } else {
            end_line(s.end);
          }
        }
        p = s.next;
        break;
      case What::kMore:
        if (scan_.inside_line()) {
          kept_.append(s.begin, s.keep);
          copied_ = true;
        }
        return;
      case What::kCtrlZ:
        stopped_ = true;
        observer_.ctrl_z();
        return;
      case What::kEnd:
        return;
    }
  }
}

void LineTap::line(std::string_view kept, LineEnd end, std::uint64_t length, bool cr_open) {
  const std::string_view shown(kept.data(), kept.size() < kKept ? kept.size() : kKept);
  if (!copied_ && !cr_open) {
    tell(shown, end, length);
    return;
  }
  // The whole of a line the tap had begun to cut before the reader told it.
  kept_.clear();
  copied_ = false;
  if (cr_open) {
    kept_.assign(shown);
    length_ = length;
    after_cr_ = true;
    return;
  }
  tell(shown, end, length);
}

void LineTap::resolved(bool lf) {
  if (after_cr_) end_line(lf ? LineEnd::kCrLf : LineEnd::kCr);
}

void LineTap::ended(bool ctrl_z) {
  stopped_ = true;
  if (ctrl_z) observer_.ctrl_z();
}

ToldLines::ToldLines(LineTap* tap, recio::LineReader* reader) {
  if (tap == nullptr || reader == nullptr || tap->stopped() || !reader->file_rules() ||
      reader->held().source != tap) {
    return;
  }
  tap_ = tap;
  reader_ = reader;
  tap_->told_ = true;
  tap_->read_told_ = false;
  tap_->source_ended_ = false;
  reader_->tell_lines(*tap_);
}

ToldLines::~ToldLines() {
  if (tap_ == nullptr) return;
  const std::string_view unread = reader_->stop_telling();
  LineTap& t = *tap_;
  t.told_ = false;
  // Nothing read meanwhile: the tap saw every byte the reader holds, and stands where it stood.
  if (!t.read_told_ || t.stopped_) return;
  // The reader stands between lines; the tap cuts what it has not cut yet, and sees the end of
  // the data where a read found it.
  if (!t.after_cr_) {
    t.kept_.clear();
    t.copied_ = false;
  }
  t.scan_.set_state({t.after_cr_, false});
  if (!unread.empty()) t.scan(unread.data(), unread.data() + unread.size());
  if (t.source_ended_) t.see_end();
}

}  // namespace mv5::files
