/*
 * Tallies, line by line, how a plain text will differ once encoded and decoded, and words the
 * tallies as warnings. add_line() numbers each line and may count it under several kinds; count()
 * keeps a kind's number of lines and where it first happened. Counters run over consecutive
 * stretches are joined with take(), in file order, before warnings() is asked for the result.
 */
#include "files/plain_loss.h"

#include "files/code_range.h"
#include "format.h"

namespace mv5::files {

void PlainLossCounter::count(PlainLossKind k) {
  PlainLossTally& t = tally_[static_cast<int>(k)];
  // lines_ must already include the current line, so add_line() raises it before counting
  // anything.
  if (t.lines++ == 0) t.first = lines_;
}

void PlainLossCounter::add_line(std::string_view line, LineEnd end, std::uint64_t length) {
  ++lines_;
  if (length > static_cast<std::uint64_t>(kPlainColumns)) count(PlainLossKind::kLong);
  const std::size_t kept = line.size() < kPlainColumns ? line.size() : kPlainColumns;
  // Only code 32 is a blank to the record reader.
  if (length > 0 && line.size() == length && line.back() == ' ') {
    // Counted only with the whole line in view; otherwise back() would not be the line's last
    // character.
    count(PlainLossKind::kTrailingBlanks);
  }
  // The codes that encoding takes: the kept columns up to their last one other than a blank.
  std::size_t last = kept;
  while (last > 0 && line[last - 1] == ' ') --last;
  // For a 90-character line with blanks in columns 79 and 80, only the first 78 are checked.
  if (any_outside(line.data(), last, lo_, hi_)) count(PlainLossKind::kOutsideRange);
  if (end == LineEnd::kLf && !lf_text_) count(PlainLossKind::kLoneLf);
  if (end == LineEnd::kCrLf && lf_text_) count(PlainLossKind::kCrLf);
  if (end == LineEnd::kCr) count(PlainLossKind::kLoneCr);
  if (end == LineEnd::kNone) count(PlainLossKind::kNoLineEnd);
}

void PlainLossCounter::take(PlainLossCounter& later) {
  for (int k = 0; k < static_cast<int>(PlainLossKind::kCount); ++k) {
    PlainLossTally& t = tally_[k];
    PlainLossTally& u = later.tally_[k];
    if (u.lines == 0) continue;
    if (t.lines == 0) t.first = lines_ + u.first;
    t.lines += u.lines;
    u = {};
  }
  // Raised only after the loop, as the first numbers above are offset by the old count.
  lines_ += later.lines_;
  later.lines_ = 0;
}

namespace {

std::string lines_of(const PlainLossTally& t, const char* one, const char* many) {
  if (t.lines == 1) return "1 line " + std::string(one) + " (line " + std::to_string(t.first) + ")";
  return std::to_string(t.lines) + " lines " + many + " (first: line " + std::to_string(t.first) +
         ")";
}

}  // namespace

std::vector<std::string> PlainLossCounter::warnings() const {
  std::vector<std::string> out;
  // The indices below follow the order of PlainLossKind, so a change to that order must be made
  // here too.
  const auto& t = tally_;
  if (t[0].lines) {
    out.push_back(
        lines_of(t[0], "longer than 80 characters was cut", "longer than 80 characters were cut"));
  }
  if (t[1].lines) {
    out.push_back(lines_of(t[1], "lost its trailing blanks", "lost their trailing blanks"));
  }
  if (t[2].lines) {
    const std::string range = "outside codes " + std::to_string(lo_) + " to " +
                              std::to_string(hi_) + ", which come back as \"?\"";
    out.push_back(
        lines_of(t[2], ("has characters " + range).c_str(), ("have characters " + range).c_str()));
  }
  if (t[3].lines) {
    out.push_back(lines_of(t[3], "ends with a lone LF and comes back with CR LF",
                           "end with a lone LF and come back with CR LF"));
  }
  const std::string back = lf_text_ ? "LF" : "CR LF";
  if (t[4].lines) {
    out.push_back(lines_of(t[4], ("ends with a lone CR and comes back with " + back).c_str(),
                           ("end with a lone CR and come back with " + back).c_str()));
  }
  if (t[5].lines) {
    out.push_back("the last line (line " + std::to_string(t[5].first) +
                  ") has no line end and comes back with " + back);
  }
  if (t[6].lines) {
    out.push_back(lines_of(t[6], "ends with CR LF and comes back with LF alone",
                           "end with CR LF and come back with LF alone"));
  }
  if (ctrl_z_) {
    out.push_back("the input ended at a Ctrl-Z at the start of line " + std::to_string(lines_ + 1) +
                  "; nothing after it was encoded");
  }
  return out;
}

}  // namespace mv5::files
