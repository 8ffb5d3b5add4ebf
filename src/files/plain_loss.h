// What encoding a plain text will not give back as it was, counted line by line as encoding
// reads it: a line is taken up to its 80th character, less its trailing blanks, with every code
// outside LOCODE..HICODE as "?", and written back ending with CR LF (or with LF alone, for a text
// declared to have LF line ends and decoded so); a Ctrl-Z where a line would begin ends the input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/inspect.h"

namespace mv5::files {

enum class PlainLossKind : std::uint8_t {
  kLong,            // longer than 80 characters: cut
  kTrailingBlanks,  // ends with blanks: dropped
  kOutsideRange,    // a character outside LOCODE..HICODE in what is kept: comes back as "?"
  kLoneLf,          // ends with a lone LF: comes back with CR LF (never in an LF text)
  kLoneCr,          // ends with a lone CR: comes back with CR LF (an LF text: with LF)
  kNoLineEnd,       // the last line has no line end: comes back with CR LF (or LF)
  kCrLf,            // an LF text only: ends with CR LF, comes back with LF
  kCount
};

struct PlainLossTally {
  std::uint64_t lines = 0;
  std::uint64_t first = 0;  // the first such line's number, from 1
};

class PlainLossCounter {
 public:
  // lf_text: the text is declared to have LF line ends, which then come back as they are.
  PlainLossCounter(int LOCODE, int HICODE, bool lf_text = false)
      : lo_(LOCODE), hi_(HICODE), lf_text_(lf_text) {}
  // One line as the file line reader gives it (at least its first 80 bytes), its full length and
  // how it ended. One pass over at most 80 bytes, no allocation.
  void add_line(std::string_view line, LineEnd end, std::uint64_t length);
  void add_line(std::string_view line, LineEnd end) { add_line(line, end, line.size()); }
  // The line reader stopped at a Ctrl-Z where a line would begin.
  void ended_at_ctrl_z() { ctrl_z_ = true; }

  // The lines counted by `later`, which counted the lines that come after these (from line 1 of
  // its own, with no Ctrl-Z), taken as if counted here; `later` starts again from nothing.
  void take(PlainLossCounter& later);

  const PlainLossTally& tally(PlainLossKind k) const { return tally_[static_cast<int>(k)]; }
  bool ended_by_ctrl_z() const { return ctrl_z_; }
  std::uint64_t lines() const { return lines_; }
  // One sentence per kind that happened, in the order of the kinds, the Ctrl-Z last.
  std::vector<std::string> warnings() const;

 private:
  void count(PlainLossKind k);

  int lo_, hi_;
  bool lf_text_;
  PlainLossTally tally_[static_cast<int>(PlainLossKind::kCount)];
  std::uint64_t lines_ = 0;
  bool ctrl_z_ = false;
};

}  // namespace mv5::files
