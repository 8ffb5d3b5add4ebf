// What the readers of key files and configurations share, on text in memory (keys.cpp,
// settings.cpp) and on named files (keys_file.cpp, settings_file.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "files/config.h"
#include "files/key_lint.h"
#include "files/keys.h"
#include "lib/internal.h"

namespace marvesk5::detail {

// Feeds each line read to the lint.
class LintedSource final : public recio::RecordSource {
 public:
  LintedSource(recio::RecordSource& in, files::KeyLint& lint) : in_(in), lint_(lint) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    IoResult r = in_.next_record(record);
    if (r.ok()) lint_.add_line(record);
    return r;
  }

 private:
  recio::RecordSource& in_;
  files::KeyLint& lint_;
};

inline KeyWarningKind key_warning_kind(files::KeyWarningKind k) {
  switch (k) {
    case files::KeyWarningKind::kBlank:
      return KeyWarningKind::kBlank;
    case files::KeyWarningKind::kRepeat:
      return KeyWarningKind::kRepeat;
    case files::KeyWarningKind::kReset:
    case files::KeyWarningKind::kZeroAfterStep:
      return KeyWarningKind::kReset;
    default:
      return KeyWarningKind::kMisaligned;
  }
}

// The sentence of a warning; only a line read otherwise than it looks shows digits, those the
// user typed and what they are read as.
inline std::string key_warning(const files::KeyWarning& w) {
  const std::string at = "line " + std::to_string(w.line) + ": ";
  const bool randj3 = std::string_view(w.generator) == "RANDJ3";
  switch (w.kind) {
    case files::KeyWarningKind::kNotRightAligned:
    case files::KeyWarningKind::kIgnoredColumns:
    case files::KeyWarningKind::kCommaEnds:
    case files::KeyWarningKind::kBlank:
      return files::key_warning_text(w);
    case files::KeyWarningKind::kRepeat:
      return at + "the same key as line " + std::to_string(w.first_line);
    case files::KeyWarningKind::kReset:
      return at + "this key is replaced by a fixed value: " + w.generator + " resets its " +
             w.part + (randj3 ? " (below 1)" : " (0)") + " when it is first drawn";
    case files::KeyWarningKind::kZeroAfterStep:
      return at + "this key is replaced by a fixed value at its second draw: its first " +
             w.generator + " step makes its " + w.part + " 0";
    case files::KeyWarningKind::kNotAKey:
    case files::KeyWarningKind::kTooMany:
      break;  // the read fails there and says so
  }
  return {};
}

// The keys read from in, which the file or text named name gives (over: whether it held more than
// a key file may), linted under settings when given. In the messages, keys unnamed stand alone.
template <typename Over>
Error keys_from(recio::RecordSource& in, Over over, const std::string& name, Keys& out,
                const Settings* settings, std::vector<KeyWarning>& warnings) {
  cipher::KeyBank& bank = Access::bank(out);
  const std::string shown_name = name.empty() ? "keys" : "key file " + quoted(name);
  files::KeyLint lint(static_cast<std::int16_t>(settings ? settings->kind : 1));
  LintedSource linted(in, lint);
  files::KeyFileResult read = files::read_key_file(linted, bank);
  if (settings != nullptr) {
    for (const files::KeyWarning& w : lint.warnings()) {
      std::string text = key_warning(w);
      if (text.empty()) continue;
      std::string message = shown_name;
      message += ' ';
      message += text;
      warnings.push_back({key_warning_kind(w.kind), w.line, std::move(text), std::move(message)});
    }
  }
  Error e;
  if (over()) {
    e = failure(Code::kKeysTooLarge,
                shown_name + " is larger than 1 MiB: a key file holds at most 999 short lines",
                name);
  } else if (read.too_many) {
    e = failure(Code::kTooManyKeys, shown_name + ": " + files::too_many_keys_text(), name);
  } else if (!read.io.ok()) {
    e = failure(Code::kKeysRead, shown_name, name, read.io, read.line);
  }
  if (!e.ok()) {
    bank.wipe();
    bank.NSIZE = 0;
    return e;
  }
  out.origin.path = name;
  return e;
}

inline void empty_bank(Keys& out, std::vector<KeyWarning>& warnings) {
  warnings.clear();
  cipher::KeyBank& bank = Access::bank(out);
  bank.wipe();
  bank.NSIZE = 0;
  out.origin = Origin{};
}

// The ten lines read from in, which the file or text named name gives (over: whether it held
// more than a configuration may), and checked. In the messages, the configuration unnamed
// stands alone.
template <typename Over>
Error settings_from(recio::RecordSource& in, Over over, const std::string& name, Settings& out) {
  const std::string shown_name = name.empty() ? "configuration" : "configuration " + quoted(name);
  files::Config cfg;
  files::ConfigReadResult read = files::read_config(in, cfg);
  if (over()) {
    return failure(Code::kSettingsTooLarge,
                   shown_name + " is larger than 1 MiB: a configuration is ten short lines", name);
  }
  if (!read.io.ok()) {
    return failure(Code::kSettingsRead, shown_name, name, read.io,
                   static_cast<std::uint64_t>(read.line));
  }
  out = from_config(cfg);
  out.origin.path = name;
  return out.check();
}

}  // namespace marvesk5::detail
