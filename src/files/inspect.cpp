// A coded file's structure judged line by line, in one pass or in stretches taken in order.
#include "files/inspect.h"

#include "files/code_range.h"
#include "files/coded_record.h"
#include "format.h"
#include "recio/errors.h"

namespace mv5::files {

namespace {

// Columns 1-3 as the encoder writes them: blanks, then one to three digits, nothing after.
bool encoder_count(std::string_view line, int& count) {
  if (line.size() < 3) return false;
  int i = 0;
  while (i < 3 && line[static_cast<std::size_t>(i)] == ' ') ++i;
  if (i == 3) return false;
  int v = 0;
  for (; i < 3; ++i) {
    const char c = line[static_cast<std::size_t>(i)];
    // A blank after a digit fails here too: " 12" gives 12, but "12 " is refused.
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  count = v;
  return true;
}

// Whether a line begins as the encoder writes a record: a short line before it lost blanks only.
bool record_start(std::string_view line) {
  int count = 0;
  return encoder_count(line, count) && count <= kLineSize;
}

bool digits_and_blanks(std::string_view field) {
  for (char c : field) {
    if (c != ' ' && (c < '0' || c > '9')) return false;
  }
  return true;
}

void copy_field(char out[3], std::string_view line, std::size_t from) {
  for (std::size_t i = 0; i < 3; ++i) out[i] = from + i < line.size() ? line[from + i] : ' ';
}

// Columns 33-35 of the header as an I3 field: blanks, an optional minus sign, digits.
bool header_hash(std::string_view line, std::int32_t& hash) {
  if (line.size() < 35) return false;
  const std::string_view f = line.substr(32, 3);
  std::size_t i = 0;
  while (i < 3 && f[i] == ' ') ++i;
  bool negative = false;
  if (i < 3 && f[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == 3) return false;
  std::int32_t v = 0;
  for (; i < 3; ++i) {
    if (f[i] < '0' || f[i] > '9') return false;
    v = v * 10 + (f[i] - '0');
  }
  hash = negative ? -v : v;
  return true;
}

}  // namespace

CodedRange coded_range(int LOCODE, int HICODE) {
  const int NRANGE = HICODE - LOCODE + 1;
  CodedRange r{LOCODE, HICODE};
  // The stand-in's code less LOCODE, plus 2 * NRANGE and a draw of 1..NRANGE, is below zero for
  // some draws: the truncated remainder, added to LOCODE, gives codes below the range, the
  // lowest at the smallest sum, or LOCODE - NRANGE + 1 once the sums reach -NRANGE.
  if (kCodeQuestion < LOCODE && LOCODE >= kCodeQuestion + 2 + 2 * NRANGE) {
    const int least_sum = kCodeQuestion - LOCODE + 2 * NRANGE + 1;
    r.lowest = least_sum > -NRANGE ? LOCODE + least_sum : LOCODE - NRANGE + 1;
  }
  return r;
}

// problem_count goes up even when the list is full, so it may exceed problems.size();
// inspection_text prints the difference as "more".
void CodedInspector::Lines::add_problem(const CodedProblem& p) {
  ++r.problem_count;
  if (r.problems.size() < CodedInspection::kMaxProblems) r.problems.push_back(p);
}

void CodedInspector::Lines::header_line(std::string_view line) {
  r.has_header = true;
  const std::string_view tag = line.substr(1, VERSION.size());
  r.version.assign(tag);
  r.version_ok = tag == VERSION;
  r.hash_read = header_hash(line, r.hash);
  if (!r.hash_read) {
    CodedProblem p;
    p.line = r.lines;
    p.kind = CodedProblemKind::kHeaderHash;
    p.length = line.size();
    copy_field(p.field, line, 32);
    add_problem(p);
  }
}

void CodedInspector::Lines::judge_codes(std::string_view line, std::uint64_t whole,
                                        const CodedProblem& p) {
  // The record's characters as decoding reads them: the kept bytes reach 3 + 512 columns.
  const std::string_view chars = line.substr(3, static_cast<std::size_t>(whole - 3));
  if (!any_outside(chars.data(), chars.size(), range.lowest, range.highest)) return;
  const auto* b = reinterpret_cast<const unsigned char*>(chars.data());
  CodedProblem q = p;
  q.kind = CodedProblemKind::kOutsideRange;
  q.lowest = range.lowest;
  q.highest = range.highest;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (b[i] >= range.lowest && b[i] <= range.highest) continue;
    if (q.outside++ == 0) {
      q.code = b[i];
      q.column = 4 + i;
    }
  }
  add_problem(q);
}

// Decides the kind of the short line that add held back, now that the line after it is known. add
// calls this before it tests the new line, so the problems stay in line order.
void CodedInspector::Lines::settle_pending(bool next_is_record) {
  if (!pending) return;
  pending = false;
  short_.kind = next_is_record ? CodedProblemKind::kShortBlanks : CodedProblemKind::kLineEndInside;
  add_problem(short_);
}

// A coded line's count field: false where that already judged the line.
bool CodedInspector::Lines::read_count(std::string_view line, std::uint64_t length, CodedProblem& p,
                                       int& count) {
  if (length == 0) {
    p.kind = CodedProblemKind::kEmptyLine;
    p.count = 0;
    add_problem(p);
    return false;
  }
  if (length < 3) {
    p.kind = CodedProblemKind::kShortField;
    copy_field(p.field, line, 0);
    add_problem(p);
    return false;
  }
  if (!encoder_count(line, count)) {
    p.kind = CodedProblemKind::kBadCount;
    copy_field(p.field, line, 0);
    const std::string_view field = line.substr(0, 3);
    if (digits_and_blanks(field)) {
      // Blanks count as zeros wherever they stand.
      count = 0;
      for (char c : field) count = count * 10 + (c == ' ' ? 0 : c - '0');
      p.value_read = true;
    } else {
      unsigned char scratch[kLineSize];
      std::int16_t n = 0;
      p.value_read = files::fast::read_coded(line.substr(0, 3), scratch, n).ok();
      count = n;
    }
    if (!p.value_read) {
      add_problem(p);
      return false;
    }
    p.count = count;
    add_problem(p);
  }
  return true;
}

// Out of line, so that the common line above does not pay for this one's frame.
[[gnu::noinline]] void CodedInspector::Lines::judge_line(std::string_view line, LineEnd end,
                                                         std::uint64_t length, bool may_be_header) {
  ++r.lines;
  ++r.ends[static_cast<int>(end)];
  settle_pending(record_start(line));

  CodedProblem p;
  p.line = r.lines;
  p.length = length;
  p.end = end;
  if (end == LineEnd::kCr || end == LineEnd::kLf) {
    p.kind = CodedProblemKind::kLoneLineEnd;
    add_problem(p);
  }
  // A coded record's count field never holds a dollar sign, so this is the header or nothing.
  // The decoder skips column 1 of the header, whatever it holds.
  if (may_be_header && line.size() >= 2 && line[1] == '$') {
    header_line(line);
    if (end == LineEnd::kNone) {
      p.kind = CodedProblemKind::kNoLineEnd;
      add_problem(p);
    }
    return;
  }
  ++r.coded_lines;

  int count = 0;
  if (!read_count(line, length, p, count)) return;
  p.count = count;
  if (count > r.longest_count) r.longest_count = count;
  if (count > kLineSize) {
    p.kind = CodedProblemKind::kCountAbove512;
    add_problem(p);
    return;
  }
  if (count > kPlainColumns) {
    p.kind = CodedProblemKind::kCountAbove80;
    add_problem(p);
  }
  const std::uint64_t whole = 3 + static_cast<std::uint64_t>(count < 0 ? 0 : count);
  if (range.lowest > 0 || range.highest < 255) judge_codes(line, whole, p);
  if (length > whole) {
    p.kind = CodedProblemKind::kLong;
    add_problem(p);
  } else if (length < whole) {
    p.kind = CodedProblemKind::kShortCut;
    // The kept bytes reach the end of a line this short.
    if (end == LineEnd::kNone || line.back() == ' ') {
      add_problem(p);
    } else {
      short_ = p;
      pending = true;
    }
    return;
  }
  if (end == LineEnd::kNone) {
    p.kind = CodedProblemKind::kNoLineEnd;
    add_problem(p);
  }
}

void CodedInspector::Lines::clear() {
  r.lines = r.coded_lines = 0;
  r.longest_count = -1;
  for (std::uint64_t& n : r.ends) n = 0;
  r.problems.clear();
  r.problem_count = 0;
  pending = false;
}

void CodedInspector::add_line(std::string_view line, LineEnd end, std::uint64_t length) {
  lines_.add(line, end, length, lines_.r.lines == 0);
}

// Room for the bytes a line tap keeps of a line (600), so that no first line allocates.
CodedInspector::Stretch::Stretch(CodedRange range) {
  first_.reserve(600);
  rest_.range = range;
}

// Inspects a run of lines without knowing what came before it. The first line is only stored,
// because whether it may be a header, and which waiting short line it settles, is known only when
// take joins the stretches.
void CodedInspector::Stretch::add_line(std::string_view line, LineEnd end, std::uint64_t length) {
  if (!has_first_) {
    first_.assign(line);
    first_end_ = end;
    first_length_ = length;
    has_first_ = true;
    return;
  }
  // rest_ starts with nothing waiting, so it cannot settle the stretch's first line; the answer is
  // kept here for take.
  if (rest_.r.lines == 0) second_is_record_ = record_start(line);
  rest_.add(line, end, length, false);
}

// Joins a stretch to the result as if its lines had been added one by one, then empties it for
// reuse. Stretches must be taken in file order, because line numbers, the header test and the
// waiting short line depend on what came before.
void CodedInspector::take(Stretch& s) {
  if (!s.has_first_) return;
  s.has_first_ = false;
  lines_.add(s.first_, s.first_end_, s.first_length_, lines_.r.lines == 0);
  Lines& t = s.rest_;
  if (t.r.lines == 0) return;
  // The first line, just added, may itself be waiting, and the second line decides its kind.
  lines_.settle_pending(s.second_is_record_);
  CodedInspection& r = lines_.r;
  const std::uint64_t base = r.lines;
  r.lines += t.r.lines;
  r.coded_lines += t.r.coded_lines;
  for (int k = 0; k < 4; ++k) r.ends[k] += t.r.ends[k];
  if (t.r.longest_count > r.longest_count) r.longest_count = t.r.longest_count;
  for (CodedProblem p : t.r.problems) {
    if (r.problems.size() >= CodedInspection::kMaxProblems) break;
    p.line += base;
    r.problems.push_back(p);
  }
  r.problem_count += t.r.problem_count;
  // The last line of the stretch may still wait for the first line of the next, so the wait moves
  // over with its line number corrected.
  if (t.pending) {
    lines_.pending = true;
    lines_.short_ = t.short_;
    lines_.short_.line += base;
  }
  t.clear();
}

// Call after the last line. A short line still waiting has no line after it to show a split, so it
// is taken as having lost blanks. A second call gives the same result.
const CodedInspection& CodedInspector::finish() {
  if (!finished_) {
    lines_.settle_pending(true);
    finished_ = true;
  }
  return lines_.r;
}

CodedInspection inspect_coded_bytes(std::string_view bytes, CodedRange range) {
  CodedInspector ins(range);
  // The inspection is told every byte of a line, however long.
  recio::LineScanner scan(recio::LineRules::kFile, static_cast<std::size_t>(-1));
  const char* p = bytes.data();
  const char* const stop = p + bytes.size();
  for (;;) {
    const recio::LineScanner::Step s = scan.step(p, stop, true);
    if (s.what != recio::LineScanner::What::kLine) break;
    ins.add_line(std::string_view(s.begin, s.n), s.end);
    p = s.next;
  }
  return ins.finish();
}

}  // namespace mv5::files
