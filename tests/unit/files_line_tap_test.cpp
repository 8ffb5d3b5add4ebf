// The line tap tells the lines of the bytes read through it as one scan over the whole data
// cuts them, however the reads cut the bytes: lone CRs and LFs, a CR LF split between two reads,
// empty and long lines, a Ctrl-Z inside a line and one where a line begins, a last line with no
// line end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files/inspect.h"
#include "files/line_tap.h"

namespace mv5::files {
namespace {

// Lines told, one a line: kept bytes, end, full length; "^Z" for a Ctrl-Z.
class Log final : public LineObserver {
 public:
  void line(std::string_view kept, LineEnd end, std::uint64_t length) override {
    out.push_back(std::string(kept) + "|" + std::to_string(static_cast<int>(end)) + "|" +
                  std::to_string(length));
  }
  void ctrl_z() override { out.emplace_back("^Z"); }
  std::vector<std::string> out;
};

// The data in reads of at most `piece` bytes.
class Pieces final : public recio::ByteSource {
 public:
  Pieces(std::string_view data, std::size_t piece) : data_(data), piece_(piece) {}
  long read(char* buf, std::size_t n) override {
    const std::size_t take = std::min({n, piece_, data_.size() - at_});
    data_.copy(buf, take, at_);
    at_ += take;
    return static_cast<long>(take);
  }

 private:
  std::string_view data_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The lines as one scanner step after another over all of the data cuts them.
std::vector<std::string> reference(std::string_view data) {
  Log log;
  recio::LineScanner scan(recio::LineRules::kFile, LineTap::kKept);
  const char* p = data.data();
  const char* const stop = p + data.size();
  for (;;) {
    const recio::LineScanner::Step s = scan.step(p, stop, true);
    if (s.what == recio::LineScanner::What::kCtrlZ) log.ctrl_z();
    if (s.what != recio::LineScanner::What::kLine) break;
    log.line(std::string_view(s.begin, s.keep), s.end, s.length);
    p = s.next;
  }
  return log.out;
}

std::vector<std::string> tapped(std::string_view data, std::size_t piece) {
  Log log;
  Pieces bytes(data, piece);
  LineTap tap(bytes, log);
  char buf[8192];
  while (tap.read(buf, sizeof buf) > 0) {
  }
  return log.out;
}

TEST(FilesLineTap, TellsTheLinesOneScanCutsWhateverTheReads) {
  const std::string long_line(700, 'L');
  const std::string texts[] = {
      "  3abc\r\n  0\r\n\r\n 12abcdefghijkl\r\n",
      "lone lf\nlone cr\rcr lf\r\n\r\r\n\n\rlast without end",
      "ends with a cr\r",
      "ends with cr lf\r\n",
      "x" + long_line + "\r\n" + long_line + "\r\nshort\n" + std::string(599, 's') + "\r" +
          std::string(601, 't') + "\n",
      "a \x1a inside a line\r\n\x1a after it nothing\r\n",
      "\x1a at the very start",
      "line\r\n\r\x1a after a lone cr",
      "",
  };
  for (const std::string& text : texts) {
    const std::vector<std::string> want = reference(text);
    for (const std::size_t piece : {1, 2, 3, 7, 16, 17, 600, 8192}) {
      EXPECT_EQ(tapped(text, piece), want) << "reads of " << piece << ": " << text.substr(0, 40);
    }
  }
}

// The lines the tap over `text` is told when a reader of `buffer` bytes reads `count` lines
// through it (all: SIZE_MAX), with the reader telling it lines `from` to `to` (none: from == to).
std::vector<std::string> read_through(const std::string& text, std::size_t piece,
                                      std::size_t buffer, std::size_t from, std::size_t to,
                                      std::size_t count) {
  Log log;
  Pieces bytes(text, piece);
  LineTap tap(bytes, log);
  recio::LineReader reader(tap, recio::LineRules::kFile, buffer);
  std::size_t n = 0;
  const auto read_to = [&](std::size_t stop) {
    while (n < stop && n < count && reader.next() == recio::LineReader::Status::kOk) ++n;
  };
  read_to(from);
  if (from < to) {
    const ToldLines told(&tap, &reader);
    read_to(to);
  }
  read_to(SIZE_MAX);
  return log.out;
}

// A reader over the tap tells it the lines it cuts while a ToldLines lives, and the tap cuts the
// rest itself: the tap is told the same lines as when it cuts them all, after reading every line
// or after stopping early (as a decode that meets a damaged line stops).
TEST(FilesLineTap, ToldByItsReaderTellsTheSameLines) {
  const std::string long_line(700, 'L');
  const std::string texts[] = {
      "  3abc\r\n  0\r\n\r\n 12abcdefghijkl\r\n  2xy\r\n",
      "lone lf\nlone cr\rcr lf\r\n\r\r\n\n\rlast without end",
      "ends with a cr\r",
      "a\rb\rc\r\n" + long_line + "\r\n" + long_line + "\rshort\n" + std::string(601, 't'),
      "one\r\ntwo\r\n\x1a after a ctrl-z\r\n",
      "",
  };
  for (const std::string& text : texts) {
    const std::vector<std::string> all = reference(text);
    for (const std::size_t piece : {1, 2, 3, 7, 16, 600, 8192}) {
      for (const std::size_t buffer : {16, 4096}) {
        for (const std::size_t from : {0, 1, 3}) {
          for (const std::size_t to : {from + 1, from + 2, from + 100}) {
            SCOPED_TRACE("reads of " + std::to_string(piece) + ", buffer " +
                         std::to_string(buffer) + ", told over lines " + std::to_string(from) +
                         " to " + std::to_string(to) + ": " + text.substr(0, 30));
            EXPECT_EQ(read_through(text, piece, buffer, from, to, SIZE_MAX), all);
            for (const std::size_t count : {to - 1, to}) {
              EXPECT_EQ(read_through(text, piece, buffer, from, to, count),
                        read_through(text, piece, buffer, 0, 0, count))
                  << "stopped after " << count << " lines";
            }
          }
        }
      }
    }
  }
}

// A decoding's watch: the lines go to its inspection, clean records straight from the tap.
class Inspecting final : public LineObserver {
 public:
  explicit Inspecting(CodedRange range) : inspector(range) {}
  void line(std::string_view kept, LineEnd end, std::uint64_t length) override {
    inspector.add_line(kept, end, length);
  }
  void ctrl_z() override {}
  CodedInspector* records_first() override { return &inspector; }
  CodedInspector inspector;
};

// What an inspection found, in one text: its counts and its problems.
std::string summary(const CodedInspection& r) {
  return std::to_string(r.lines) + " lines, " + std::to_string(r.coded_lines) + " coded, longest " +
         std::to_string(r.longest_count) + ", ends " + std::to_string(r.ends[0]) + "/" +
         std::to_string(r.ends[1]) + "/" + std::to_string(r.ends[2]) + "/" +
         std::to_string(r.ends[3]) + "\n" + inspection_text(r, "f");
}

// The clean records a tap hands its inspection straight away leave it finding what it finds when
// told every line in order: a short line still waits for the next, a record after it is judged
// in full, and every line number, count and problem is the same, however the bytes are read and
// whether the tap cuts the lines or its reader tells them.
TEST(FilesLineTap, CleanRecordsToTheInspectionFirstFindTheSame) {
  const std::string header = " $MARVESK5 V6.2 APR-86;  HASHED=890  $END HEADER\r\n";
  const std::string clean = "  3abc\r\n 12abcdefghijkl\r\n  0\r\n";
  const std::string texts[] = {
      header + clean + clean,
      header + "  5ab\r\n" + clean,        // short before a record: blanks dropped
      clean + "  5ab\r\nxyz\r\n" + clean,  // short before no record: a line end inside
      clean + " 81" + std::string(81, 'x') + "\r\n" + clean,  // above 80: judged in full
      clean +
          "  3a\x7f"
          "c\r\n" +
          clean,                                         // a code outside the range
      clean + "  3abc\n  3abc\r  3abc\r\n\r\n" + clean,  // lone line ends, an empty line
      clean + "  3abcd\r\n ab\r\n  3abc",                // long, a bad count, no line end
  };
  const CodedRange range = coded_range(32, 126);
  for (const std::string& text : texts) {
    const std::string want = summary(inspect_coded_bytes(text, range));
    for (const std::size_t piece : {1, 3, 16, 8192}) {
      SCOPED_TRACE("reads of " + std::to_string(piece) + ": " + text.substr(0, 40));
      Inspecting cut(range);
      Pieces bytes(text, piece);
      LineTap tap(bytes, cut);
      char buf[8192];
      while (tap.read(buf, sizeof buf) > 0) {
      }
      EXPECT_EQ(summary(cut.inspector.finish()), want);

      Inspecting told(range);
      Pieces read(text, piece);
      LineTap through(read, told);
      recio::LineReader reader(through, recio::LineRules::kFile, 16);
      {
        const ToldLines telling(&through, &reader);
        while (reader.next() == recio::LineReader::Status::kOk) {
        }
      }
      EXPECT_EQ(summary(told.inspector.finish()), want);
    }
  }
}

}  // namespace
}  // namespace mv5::files
