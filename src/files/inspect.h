// The structure of a coded file, looked at without keys: its header, its coded lines and what
// is wrong with them, line by line, so that it can run in one pass beside decoding.
//
// The encoder writes every record as its count right-aligned in three columns, then exactly that
// many characters from the character range, then CR LF. The range never holds CR or LF, so a line
// end is never part of a record. What differs from that form is a problem of the line it is on.
//
// A line shorter than 3 + its count is told apart by what can be missing:
// - only blanks, when the line has a line end, its last character is not a blank, and the next
//   line begins with a count as the encoder writes it (or there is none): an editor that drops
//   trailing blanks leaves exactly this, and decoding puts the blanks back;
// - a split record ("line end inside"), when the line is like that but the next line does not
//   begin with such a count: a line end was put into the record, its rest is on the next line;
// - other characters, when the line has no line end (the file ends inside the record, as
//   `head -c` leaves it) or ends with a blank (a program that drops blanks drops them all).
//
// Given the character range of the settings, a record's character outside the codes the encoder
// writes under it is a problem too: nothing in the file's form shows it, and it decodes wrongly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/code_range.h"
#include "format.h"
#include "recio/line_scan.h"

namespace mv5::files {

// How a line ended, as the file line reader found it.
using LineEnd = recio::LineEnd;

enum class CodedProblemKind : std::uint8_t {
  kHeaderHash,     // the header's columns 33-35 are not a number
  kEmptyLine,      // an empty line: read as a count of 0, never written by the encoder
  kShortField,     // a line of 1 or 2 characters: the count field is cut off
  kBadCount,       // a count field not as the encoder writes it (value_read tells how it reads)
  kCountAbove512,  // the decoder refuses the file here
  kCountAbove80,   // 81..512: decodes, but the encoder never writes it
  kShortBlanks,    // shorter than 3 + count; the missing tail can be dropped blanks
  kLineEndInside,  // shorter, and the next line is no record: a line end splits the record
  kShortCut,       // shorter, and characters other than blanks are missing
  kLong,           // longer than 3 + count: decoding ignores the rest
  kLoneLineEnd,    // ends with a lone CR or LF where the encoder writes CR LF
  kNoLineEnd,      // the last line has no line end, though it is whole
  kOutsideRange,   // characters outside the codes the encoder writes under the range
};

struct CodedProblem {
  std::uint64_t line = 0;  // 1-based, the header line counted
  CodedProblemKind kind = CodedProblemKind::kBadCount;
  int count = -1;            // the count as read, -1 when it cannot be read
  std::uint64_t length = 0;  // the line's full length
  char field[3] = {};        // columns 1-3 as they stand (kBadCount, kHeaderHash: columns 33-35)
  bool value_read = false;   // kBadCount: the decoder reads the field, as `count`
  LineEnd end = LineEnd::kCrLf;
  // kOutsideRange: how many of the record's characters, the first one's code and column, and the
  // codes the encoder writes.
  std::uint64_t outside = 0;
  int code = -1;
  std::uint64_t column = 0;
  int lowest = 0, highest = 255;
};

// The codes the encoder writes under the character range LOCODE..HICODE: the range itself, and
// below it where a character outside the range stands in as the question mark (63) and 63 lies
// far enough below the range that the substitution's remainder turns negative.
struct CodedRange {
  int lowest = 0, highest = 255;  // every code: no character is judged
};
[[nodiscard]] CodedRange coded_range(int LOCODE, int HICODE);

struct CodedInspection {
  static constexpr std::size_t kMaxProblems = 100;  // kept in `problems`; all are counted

  bool has_header = false;  // the first line's column 2 is a dollar sign (column 1 is skipped)
  std::string version;      // columns 2-22 of the header line, as they stand
  bool version_ok = false;  // equal to this program's version tag
  bool hash_read = false;   // columns 33-35 hold a number
  std::int32_t hash = 0;
  std::uint64_t lines = 0;        // all lines, the header included
  std::uint64_t coded_lines = 0;  // lines after the header
  int longest_count = -1;         // the largest count read, -1 when none was
  std::uint64_t ends[4] = {};     // lines per LineEnd
  std::vector<CodedProblem> problems;
  std::uint64_t problem_count = 0;

  bool clean() const { return problem_count == 0; }
};

// The count of a record line as the encoder writes it most often: columns 1-3 blanks then digits,
// a count of at most 80 and exactly that many characters after it; -1 for any other line.
inline int plain_record_count(std::string_view line) {
  if (line.size() < 3) return -1;
  const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  const char c0 = line[0], c1 = line[1], c2 = line[2];
  if (!digit(c2)) return -1;
  int count = c2 - '0';
  if (digit(c1)) {
    count += 10 * (c1 - '0');
    if (digit(c0)) {
      count += 100 * (c0 - '0');
    } else if (c0 != ' ') {
      return -1;
    }
  } else if (c1 != ' ' || c0 != ' ') {
    return -1;
  }
  return count <= kPlainColumns && line.size() == 3 + static_cast<std::size_t>(count) ? count : -1;
}

// Fed with the lines of one coded file in order; no allocation per line once the first
// kMaxProblems problems are kept. Stretches of the lines can be looked at side by side instead
// (each in a Stretch, on a thread of its own) and taken here in file order.
class CodedInspector {
  // The counts and problems of lines judged one by one: a whole file's, or a stretch's (its
  // lines counted from 1, none of them the file's first line).
  struct Lines {
    CodedRange range;
    CodedInspection r;
    bool pending = false;  // a short line that waits for the next line to be judged
    CodedProblem short_;

    void add(std::string_view line, LineEnd end, std::uint64_t length, bool may_be_header) {
      if (!quick(line, end, length)) judge_line(line, end, length, may_be_header);
    }
    // The line as the encoder writes nearly every one (never a header: its column 2 is a
    // dollar sign), with nothing to judge but its codes: counted, true; else false, nothing done.
    bool quick(std::string_view line, LineEnd end, std::uint64_t length) {
      if (pending || end != LineEnd::kCrLf || line.size() != length) return false;
      const int count = plain_record_count(line);
      if (count < 0 ||
          ((range.lowest > 0 || range.highest < 255) &&
           any_outside(line.data() + 3, line.size() - 3, range.lowest, range.highest))) {
        return false;
      }
      ++r.lines;
      ++r.ends[static_cast<int>(LineEnd::kCrLf)];
      ++r.coded_lines;
      if (count > r.longest_count) r.longest_count = count;
      return true;
    }
    // The same for a line that is not a record as the encoder writes it.
    void judge_line(std::string_view line, LineEnd end, std::uint64_t length, bool may_be_header);
    // Its count field read into `count`; false where that already judged the line.
    bool read_count(std::string_view line, std::uint64_t length, CodedProblem& p, int& count);
    void add_problem(const CodedProblem& p);
    void header_line(std::string_view line);
    void settle_pending(bool next_is_record);
    // A problem when a record's characters hold a code outside `range`.
    void judge_codes(std::string_view line, std::uint64_t whole, const CodedProblem& p);
    void clear();  // keeps the room of `r.problems`
  };

 public:
  // A stretch of lines that begins at a line start. Whether its first line is the file's first
  // (a header?) and how the short line before it is judged are known only where it is taken,
  // so that line is kept and judged there; the lines after it are judged here.
  class Stretch {
   public:
    explicit Stretch(CodedRange range = {});
    void add_line(std::string_view line, LineEnd end, std::uint64_t length);
    void add_line(std::string_view line, LineEnd end) { add_line(line, end, line.size()); }

   private:
    friend class CodedInspector;
    std::string first_;  // the first line's kept bytes
    LineEnd first_end_ = LineEnd::kCrLf;
    std::uint64_t first_length_ = 0;
    bool has_first_ = false;
    bool second_is_record_ = false;  // the second line begins with a count as the encoder writes it
    Lines rest_;                     // the lines after the first
  };

  // Records' characters are judged against `range`; by default, none is.
  explicit CodedInspector(CodedRange range = {}) { lines_.range = range; }
  // One line as the file line reader gives it: at most its first kept bytes, its full length.
  void add_line(std::string_view line, LineEnd end, std::uint64_t length);
  // The same for a line as the encoder writes nearly every one, taken without more (inline, so
  // that a clean record costs a few compares): false, and nothing done, for any other line,
  // which then goes to add_line().
  bool quick_line(std::string_view line, LineEnd end, std::uint64_t length) {
    return lines_.quick(line, end, length);
  }
  void add_line(std::string_view line, LineEnd end) { add_line(line, end, line.size()); }
  // The stretch's lines, which follow every line told so far, taken as if told here now; the
  // stretch is emptied for the next.
  void take(Stretch& s);
  // Settle the last line and return the result; call once, after the last line.
  [[nodiscard]] const CodedInspection& finish();

 private:
  Lines lines_;
  bool finished_ = false;
};

// Inspect a whole file's bytes by the file line rules (a convenience for tests and small files).
[[nodiscard]] CodedInspection inspect_coded_bytes(std::string_view bytes, CodedRange range = {});

// What a problem is, in a sentence without its line number.
std::string problem_text(const CodedProblem& p);
// One line: the file, its header, its lines, its problems and the first of them.
std::string inspection_line(const CodedInspection& r, std::string_view file);
// Several lines, one problem a line, ending with a line end.
std::string inspection_text(const CodedInspection& r, std::string_view file);
// One JSON object. The file name is written as UTF-8, each byte that is not part of a well-formed
// UTF-8 sequence as U+FFFD, and then "file_bytes" holds the name's bytes in hex; other bytes
// outside printable ASCII (in the header's version) are written as \u00XX (as Latin-1), so that
// the text is valid JSON whatever the file name or the header hold.
std::string inspection_json(const CodedInspection& r, std::string_view file);

}  // namespace mv5::files
