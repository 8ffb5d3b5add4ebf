// Lines seen in the bytes that a line reader reads, with what the reader drops: the line's full
// length, how it ended and a Ctrl-Z that ended the input. The tap sits between a byte source and
// the file line reader, so that what is reported is exactly what the reader cut, without the
// record loops knowing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/inspect.h"
#include "recio/lines.h"

namespace mv5::files {

// The lines of one stretch of the bytes, told apart from the rest, so that stretches can be
// looked at side by side and their findings put together in file order.
class LinePart {
 public:
  virtual ~LinePart() = default;
  virtual void line(std::string_view kept, LineEnd end, std::uint64_t length) = 0;
};

// Told each line of the bytes in order, by the file line rules.
class LineObserver {
 public:
  // The line's first bytes (up to LineTap::kKept), its full length and its end.
  virtual void line(std::string_view kept, LineEnd end, std::uint64_t length) = 0;
  // A Ctrl-Z where a line would begin: the input ends there.
  virtual void ctrl_z() = 0;
  // A part to tell a stretch of lines to, or null when the lines must come here one by one.
  virtual std::unique_ptr<LinePart> part() { return nullptr; }
  // The part's lines taken as if told here now, after every line told so far; the part is
  // emptied for the next stretch.
  virtual void take(LinePart&) {}
  // Where each line told here goes first to a coded inspection, which takes a clean record by
  // itself (CodedInspector::quick_line()): that inspection, so that a tap tells it such a record
  // without a call through here; else null.
  virtual CodedInspector* records_first() { return nullptr; }

 protected:
  ~LineObserver() = default;
};

// A byte source that reads from inner and cuts what passes into lines for an observer. A line is
// told once its end is known (after the byte that follows a CR), the last one at the end of the
// data.
class LineTap final : private recio::LineListener, public recio::ByteSource {
 public:
  // Enough for a coded record (3 + 512) and the line's end.
  static constexpr std::size_t kKept = 600;

  LineTap(recio::ByteSource& inner, LineObserver& observer)
      : inner_(inner),
        observer_(observer),
        records_first_(observer.records_first()),
        scan_(recio::LineRules::kFile, kKept) {
    kept_.reserve(kKept);
  }
  long read(char* buf, std::size_t n) override;

  // For a reader that reads from inner() itself and cuts the lines on its own: it tells the tap
  // the bytes it read (see(), in order, every byte once) and the end of the data (see_end()),
  // or, where the tap stands at a line start, tells whole lines to parts of the observer and
  // has them taken in order instead of telling their bytes.
  recio::ByteSource& inner() { return inner_; }
  LineObserver& observer() { return observer_; }
  void see(const char* p, std::size_t n) {
    if (!stopped_) scan(p, p + n);
  }
  void see_end();
  // No line begun or waiting for its end, and no Ctrl-Z met.
  bool at_line_start() const { return !scan_.inside_line() && !after_cr_ && !stopped_; }
  bool stopped() const { return stopped_; }

 private:
  friend class ToldLines;
  // Told by the reader that reads through the tap (ToldLines).
  void line(std::string_view kept, LineEnd end, std::uint64_t length, bool cr_open) override;
  void resolved(bool lf) override;
  void ended(bool ctrl_z) override;
  void scan(const char* p, const char* stop);
  // The lines that begin at p and end, their line end's kind known, before stop; where the
  // first that does not begins (or a Ctrl-Z stands).
  const char* whole_lines(const char* p, const char* stop);
  void end_line(LineEnd end);
  // A line to the observer, a clean record straight to its inspection.
  void tell(std::string_view kept, LineEnd end, std::uint64_t length) {
    if (records_first_ == nullptr || !records_first_->quick_line(kept, end, length)) {
      observer_.line(kept, end, length);
    }
  }

  recio::ByteSource& inner_;
  LineObserver& observer_;
  CodedInspector* records_first_;
  recio::LineScanner scan_;
  std::string kept_;  // of a line begun in an earlier read, or waiting for its end
  std::uint64_t length_ = 0;
  bool copied_ = false;        // the line begun is in kept_
  bool after_cr_ = false;      // the line in kept_ ended at a CR; an LF next makes it CR LF
  bool stopped_ = false;       // a Ctrl-Z or the end of the data was met
  bool told_ = false;          // the reader tells the lines (ToldLines)
  bool read_told_ = false;     // bytes were read while it did
  bool source_ended_ = false;  // a read while it did found the end of the data
};

// While it lives, the line reader that reads through `tap` tells the tap the lines it cuts, and
// the tap cuts none itself, so that each line is cut once; then the tap goes on cutting from
// where the reader stands. For a loop that alone drives the reader (one thread): a loop that
// takes the reader's unread bytes counts on the tap having seen them.
class ToldLines {
 public:
  // Nothing where either is null, where the reader does not read through the tap, or where
  // the tap has stopped.
  ToldLines(LineTap* tap, recio::LineReader* reader);
  ~ToldLines();
  ToldLines(const ToldLines&) = delete;
  ToldLines& operator=(const ToldLines&) = delete;

 private:
  LineTap* tap_ = nullptr;
  recio::LineReader* reader_ = nullptr;
};

}  // namespace mv5::files
