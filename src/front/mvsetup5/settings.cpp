/*
 * Holds the rules for single settings: their defaults, their text for display, the checking of
 * typed answers and the writing of the file. Values are reached by line number through
 * config_int_field or config_flag_field, where a null integer field means that the line holds a
 * flag. take_answer tries each answer on a copy and sends numbers through the real line layout in
 * memory, using KeptRecord as the sink, before it changes the caller's settings. derive_range
 * follows each change so that the derived part matches the two ends of the range.
 */
#include "front/mvsetup5/settings.h"

#include <charconv>
#include <cstring>

#include "recio/transfer.h"
#include "recio/units.h"

namespace mv5::setup {

using files::Config;

std::string meaning(const Config& cfg, int n) { return files::setting_meaning(cfg, n); }

namespace {

// The record a transfer wrote, kept for reading back.
class KeptRecord final : public recio::RecordSink {
 public:
  // Each record replaces the one before, and its characters are copied, so text outlives the
  // buffer of the transfer.
  [[nodiscard]] recio::IoResult put_record(std::string_view record) override {
    text.assign(record);
    return recio::IoResult::Ok();
  }
  std::string text;
};

// This only chooses the wording of the message in take_answer; whether a value fits is decided by
// survives_the_field.
bool three_columns(int n) { return n == 4 || n == 5 || n == 8; }

bool same_value(Config& a, Config& b, int n) {
  if (std::int16_t* f = files::config_int_field(a, n)) return *f == *files::config_int_field(b, n);
  return *files::config_flag_field(a, n) == *files::config_flag_field(b, n);
}

// Whether the value of line n comes back unchanged through the line's layout, as it is written
// and then read by the program.
bool survives_the_field(const Config& cfg, int n) {
  char REMARK[72];
  std::memset(REMARK, ' ', sizeof REMARK);
  KeptRecord kept;
  if (!files::write_config_line(n, kept, cfg, REMARK).ok()) return false;
  recio::OneLineSource line(kept.text);
  Config back = cfg;
  if (!files::read_config_line(n, line, back, REMARK).ok()) return false;
  Config copy = cfg;
  return same_value(copy, back, n);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Only a is folded to lower case, so b must be given in lower case already.
bool equals_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

Config default_config() {
  Config cfg;
  cfg.KIND = 1;
  cfg.KEYFIL = 'Y';
  cfg.TRANSP = 'Y';
  cfg.LOCODE = 32;
  cfg.HICODE = 126;
  cfg.HEADER = 'Y';
  cfg.HASHCK = 'Y';
  cfg.NSHUF = 7;
  cfg.ECHOIN = 'N';
  cfg.ECHOUT = 'N';
  files::derive_range(cfg);
  return cfg;
}

std::string value_text(const Config& cfg, int n) {
  // The field accessors take a Config that can be changed; the cast serves them, and the value is
  // only read here.
  Config& c = const_cast<Config&>(cfg);
  if (std::int16_t* f = files::config_int_field(c, n)) return std::to_string(*f);
  return std::string(1, *files::config_flag_field(c, n));
}

std::string echo_line(const Config& cfg, int n) {
  char REMARK[72];
  files::setting_remark(cfg, n, REMARK);
  KeptRecord kept;
  // A line that cannot be laid out gives an empty string, so the caller gets no error from here.
  if (!files::echo_config_line(n, kept, cfg, REMARK).ok()) return {};
  std::string line = kept.text.substr(1);  // the carriage-control column is not shown
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::optional<std::string> take_answer(Config& cfg, int n, std::string_view answer) {
  answer = trim(answer);
  const Config defaults = default_config();
  // Everything is tried on this copy, so a refused answer leaves cfg as it was and the question
  // can simply be asked again.
  Config trial = cfg;
  if (kSettings[n - 1].flag) {
    char value = *files::config_flag_field(const_cast<Config&>(defaults), n);
    if (equals_folded(answer, "y") || equals_folded(answer, "yes")) {
      value = 'Y';
    } else if (equals_folded(answer, "n") || equals_folded(answer, "no")) {
      value = 'N';
    } else if (!answer.empty()) {
      return "answer Y or N";
    }
    *files::config_flag_field(trial, n) = value;
  } else {
    int value = *files::config_int_field(const_cast<Config&>(defaults), n);
    if (!answer.empty()) {
      const char* end = answer.data() + answer.size();
      auto [p, ec] = std::from_chars(answer.data(), end, value);
      // The number must use up the whole answer: "12x" stops at the x and is refused, and so is
      // "+5", since from_chars takes no plus sign. A number too large for int is refused here as
      // well.
      if (ec != std::errc() || p != end) return "answer a whole number";
    }
    const int columns = three_columns(n) ? 3 : 1;
    // This has to come before the cast to 16 bits, which would turn 65537 into 1 and let it pass
    // as a good answer.
    if (value < -32768 || value > 32767) return "that number does not fit the field";
    *files::config_int_field(trial, n) = static_cast<std::int16_t>(value);
    if (!survives_the_field(trial, n)) {
      return std::to_string(value) + " does not fit the field of " +
             (columns == 1 ? std::string("one column") : std::string("3 columns"));
    }
    if (n == 1 && (value < 1 || value > 3)) return "answer 1, 2 or 3";
    if (n == 8 && (value < 1 || value > 999)) return "answer a number of lines from 1 to 999";
    // The high end is not asked yet: the range of the low end alone stands in for it.
    if (n == 4) trial.HICODE = trial.LOCODE;
    std::vector<files::ConfigProblem> problems = files::config_problems(trial);
    // Only the first problem is given, as the question is asked again anyway.
    if (!problems.empty()) return problems.front().text;
    if (n == 4) trial.HICODE = cfg.HICODE;
  }
  cfg = trial;
  files::derive_range(cfg);
  return std::nullopt;
}

recio::IoResult write_config_file(const std::string& path, const Config& cfg,
                                  const recio::OutputOptions& options) {
  recio::FileUnit out;
  if (recio::IoResult r = out.connect_output(path, recio::Dash::kFileName, options); !r.ok())
    return r;
  char REMARK[72];
  for (int n = 1; n <= files::kConfigLines; ++n) {
    // The text part depends on the line and its value, so the buffer is filled anew for each line.
    files::setting_remark(cfg, n, REMARK);
    recio::IoResult r = files::write_config_line(n, out, cfg, REMARK);
    if (!r.ok()) return r;
  }
  // finish completes the file, so it is reached only when the ten lines were written without
  // error, and its own result is the caller's answer.
  return out.finish();
}

}  // namespace mv5::setup
