#include "files/key_lint.h"

#include <algorithm>

#include "cipher/rules.h"
#include "files/keys.h"
#include "format.h"
#include "recio/transfer.h"

namespace mv5::files {

namespace {

using cipher::rules::kRandj3Modulus;   // a seed of this value steps to 0 under RANDJ3
using cipher::rules::kRandj4ModulusA;  // a half of this magnitude steps to 0 under RANDJ4
using cipher::rules::kRandj4ModulusB;

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The kind whose generator advances KEYS(position): the keys before the first generator seed
// are the selector's, RANDJ3's.
int generator_kind(std::int16_t KIND, std::uint64_t position) {
  if (position < static_cast<std::uint64_t>(cipher::rules::kFirstGeneratorSeed)) return 1;
  return cipher::rules::generator_of(KIND);
}

std::int32_t half_a(std::int32_t key) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(key) & 0xFFFFu);
}
std::int32_t half_b(std::int32_t key) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(key) >> 16);
}

// The warnings on how the key's field is written: its comma, blanks and columns past the field.
void field_warnings(std::string_view line, KeyWarning& w, std::vector<KeyWarning>& found) {
  const std::string_view field = line.substr(0, std::min<std::size_t>(line.size(), 10));
  const std::string shown = trimmed(field);
  if (field.find(',') != std::string_view::npos) {
    // The field ends at the comma, whatever stands after it, on this line or beyond column 10.
    w.kind = KeyWarningKind::kCommaEnds;
    w.text = trimmed(line);
    found.push_back(w);
  } else if (shown.find_first_not_of(' ') == std::string::npos) {
    w.kind = KeyWarningKind::kBlank;
    found.push_back(w);
  } else if ((shown.size() < 10 && shown.find_first_of("0123456789") != std::string::npos) ||
             shown.find(' ', shown.find_first_not_of(' ')) != std::string::npos) {
    // The digits end before column 10, or blanks stand among them: the blanks are read as zeros.
    w.kind = KeyWarningKind::kNotRightAligned;
    w.text = shown;
    found.push_back(w);
  }
  if (w.kind != KeyWarningKind::kCommaEnds && line.size() > 10 &&
      line.find_first_not_of(' ', 10) != std::string_view::npos) {
    w.kind = KeyWarningKind::kIgnoredColumns;
    w.text = trimmed(line);
    found.push_back(w);
  }
}

// The resets of KEYS(n), as the generators meet them.
void reset_warnings(std::int16_t KIND, std::uint64_t n, std::int32_t value, KeyWarning w,
                    std::vector<KeyWarning>& found) {
  switch (generator_kind(KIND, n)) {
    case 1:
      w.generator = "RANDJ3";
      w.part = "seed";
      if (value < 1) {
        w.kind = KeyWarningKind::kReset;
        w.reset_to = kResetRANDJ3;
        found.push_back(w);
      } else if (value == kRandj3Modulus) {
        w.kind = KeyWarningKind::kZeroAfterStep;
        found.push_back(w);
      }
      break;
    case 2:
      // A negative half takes part as its magnitude plus one, so only a zero half resets, and
      // after a step neither half is ever zero.
      w.generator = "RANDJ2";
      if (half_a(value) == 0) {
        w.kind = KeyWarningKind::kReset;
        w.part = "half (a)";
        w.reset_to = kResetRANDJ2a;
        found.push_back(w);
      }
      if (half_b(value) == 0) {
        w.kind = KeyWarningKind::kReset;
        w.part = "half (b)";
        w.reset_to = kResetRANDJ2b;
        found.push_back(w);
      }
      break;
    default: {
      w.generator = "RANDJ4";
      const std::int32_t a = half_a(value), b = half_b(value);
      if (a == 0 || b == 0) {
        w.kind = KeyWarningKind::kReset;
        if (a == 0) {
          w.part = "half (a)";
          w.reset_to = kResetRANDJ4a;
          found.push_back(w);
        }
        if (b == 0) {
          w.part = "half (b)";
          w.reset_to = kResetRANDJ4b;
          found.push_back(w);
        }
      }
      // The halves' products are reduced by primes, so only a half of the prime's magnitude
      // steps to zero, and only at the first step.
      if (a == kRandj4ModulusA || a == -kRandj4ModulusA) {
        w.kind = KeyWarningKind::kZeroAfterStep;
        w.part = "half (a)";
        found.push_back(w);
      }
      if (b == kRandj4ModulusB || b == -kRandj4ModulusB) {
        w.kind = KeyWarningKind::kZeroAfterStep;
        w.part = "half (b)";
        found.push_back(w);
      }
      break;
    }
  }
}

}  // namespace

void KeyLint::add_line(std::string_view line) {
  const std::uint64_t n = ++lines_;
  if (too_many_ || stopped_) return;
  KeyWarning w;
  w.line = n;
  std::int32_t value = 0;
  recio::OneLineSource one(line);
  if (!read_key(one, value).ok()) {
    // The run ends at this line with an error report; what follows is never read.
    stopped_ = true;
    w.kind = KeyWarningKind::kNotAKey;
    w.text = trimmed(line);
    found_.push_back(w);
    return;
  }
  w.value = value;
  if (keys_.size() == static_cast<std::size_t>(kMaxKeys)) {
    // The run is refused here; what follows is never read.
    if (!too_many_) {
      too_many_ = true;
      w.kind = KeyWarningKind::kTooMany;
      found_.push_back(w);
    }
    return;
  }
  keys_.push_back(value);
  key_lines_.push_back(n);

  field_warnings(line, w, found_);

  // The resets, as the generators meet them.
  w.text.clear();
  reset_warnings(KIND_, n, value, w, found_);
}

std::vector<KeyWarning> KeyLint::warnings() const {
  std::vector<KeyWarning> out = found_;
  // Repeats: each key after its first line, with that line.
  std::vector<std::size_t> order(keys_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return keys_[x] < keys_[y]; });
  for (std::size_t j = 1; j < order.size(); ++j) {
    std::size_t first = j - 1;
    while (first > 0 && keys_[order[first - 1]] == keys_[order[j]]) --first;
    if (keys_[order[first]] != keys_[order[j]]) continue;
    KeyWarning w;
    w.kind = KeyWarningKind::kRepeat;
    w.line = key_lines_[order[j]];
    w.value = keys_[order[j]];
    w.first_line = key_lines_[order[first]];
    out.push_back(w);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const KeyWarning& x, const KeyWarning& y) { return x.line < y.line; });
  return out;
}

std::string key_warning_text(const KeyWarning& w) {
  const std::string at = "line " + std::to_string(w.line) + ": ";
  const std::string v = std::to_string(w.value);
  switch (w.kind) {
    case KeyWarningKind::kNotRightAligned:
      return at + "\"" + w.text + "\" is read as " + v +
             ": blanks count as zeros, so a key must stand right-aligned in columns 1 to 10";
    case KeyWarningKind::kIgnoredColumns:
      return at + "\"" + w.text + "\" is read as " + v + ": columns after the tenth are ignored";
    case KeyWarningKind::kCommaEnds:
      return at + "\"" + w.text + "\" is read as " + v +
             ": a comma ends the key, and what follows it is ignored";
    case KeyWarningKind::kBlank:
      return at + "a blank line is read as a key of 0";
    case KeyWarningKind::kNotAKey:
      return at + "\"" + w.text + "\" is not a key: the run ends there with an error report";
    case KeyWarningKind::kTooMany:
      return at + "a 1000th key: the run is refused, the key bank holds at most 999";
    case KeyWarningKind::kRepeat:
      return at + "the key " + v + " repeats the key of line " + std::to_string(w.first_line);
    case KeyWarningKind::kReset:
      // RANDJ3 resets every seed below 1; the halves of the others reset only at 0.
      return at + "the key " + v + " is reset by " + w.generator + " when first drawn: its " +
             w.part + (std::string_view(w.generator) == "RANDJ3" ? " is below 1" : " is 0") +
             " and becomes " + std::to_string(w.reset_to);
    case KeyWarningKind::kZeroAfterStep:
      break;
  }
  return at + "the key " + v + " is reset by " + w.generator + " at its second draw: its " +
         w.part + " becomes 0 at the first";
}

std::vector<std::string> key_warning_texts(const std::vector<KeyWarning>& ws) {
  std::vector<std::string> out;
  out.reserve(ws.size());
  for (const KeyWarning& w : ws) out.push_back(key_warning_text(w));
  return out;
}

}  // namespace mv5::files
