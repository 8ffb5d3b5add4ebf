// Warnings on a key file's lines as they are read: what a line is read as when it differs from
// what it seems to say, keys that repeat, and keys that the generators will reset.
//
// A key is read with "(I10)": columns 1-10, blanks counting as zeros, later columns ignored. Which
// keys meet a reset follows the generators: KEYS(1) is always advanced by RANDJ3, the others by
// the generator of the kind (kind 1 RANDJ3, kind 2 RANDJ2, kind 3 RANDJ4; above 3 folded, below 1
// served as kind 1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv5::files {

enum class KeyWarningKind : std::uint8_t {
  kNotRightAligned,  // a digit followed by blanks within columns 1-10: read with zeros
  kIgnoredColumns,   // characters after column 10, which are ignored
  kCommaEnds,        // a comma within columns 1-10 ends the key there; what follows is ignored
  kBlank,            // an empty or blank line: a key of 0
  kNotAKey,          // the line cannot be read as a key: the run ends there with an error report
  kTooMany,          // the 1000th key: the run is refused
  kRepeat,           // the same key as an earlier line
  kReset,            // the key is replaced by a reset value when first drawn
  kZeroAfterStep,    // the key's first step makes a zero that is reset at the next draw
};

struct KeyWarning {
  KeyWarningKind kind = KeyWarningKind::kBlank;
  std::uint64_t line = 0;
  std::int32_t value = 0;  // the key as read
  std::string text;        // kNotRightAligned, kIgnoredColumns, kCommaEnds, kNotAKey: the line
  std::uint64_t first_line = 0;  // kRepeat: the earlier line
  const char* generator = "";    // kReset, kZeroAfterStep: "RANDJ3", "RANDJ2", "RANDJ4"
  const char* part = "";         // kReset, kZeroAfterStep: "seed", "half (a)", "half (b)", ...
  std::int32_t reset_to = 0;     // kReset: the reset value
};

class KeyLint {
 public:
  explicit KeyLint(std::int16_t KIND) : KIND_(KIND) {}
  // One line of the key file, in order.
  void add_line(std::string_view line);
  // Every warning, by line; repeats after the line they repeat.
  [[nodiscard]] std::vector<KeyWarning> warnings() const;

 private:
  std::int16_t KIND_;
  std::uint64_t lines_ = 0;
  std::vector<std::int32_t> keys_;
  std::vector<std::uint64_t> key_lines_;
  bool too_many_ = false;
  bool stopped_ = false;
  std::vector<KeyWarning> found_;
};

// The warning as a sentence, with its line number.
std::string key_warning_text(const KeyWarning& w);
std::vector<std::string> key_warning_texts(const std::vector<KeyWarning>& ws);

}  // namespace mv5::files
