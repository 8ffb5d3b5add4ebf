// Settings: from the text of a CONFIG.MV5 or built in code, with the program's checks (from a
// named CONFIG.MV5 in settings_file.cpp).
#include <cerrno>
#include <vector>

#include "files/config.h"
#include "files/config_text.h"
#include "lib/internal.h"
#include "lib/line_input.h"
#include "lib/readers.h"
#include "mv5/version.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace detail {

// Puts settings into the form of a CONFIG.MV5 record, so that the checks written for the file
// serve values made in code too. The casts to 16 bits drop what does not fit: 70000 would become
// 4464. That is why settings_problems looks at the widths before it calls this.
files::Config to_config(const Settings& s) {
  files::Config c;
  c.KIND = static_cast<std::int16_t>(s.kind);
  c.KEYFIL = s.key_file ? 'Y' : 'N';
  c.TRANSP = s.transpose ? 'Y' : 'N';
  c.LOCODE = static_cast<std::int16_t>(s.low_code);
  c.HICODE = static_cast<std::int16_t>(s.high_code);
  c.HEADER = s.header ? 'Y' : 'N';
  c.HASHCK = s.hash_check ? 'Y' : 'N';
  c.NSHUF = static_cast<std::int16_t>(s.reshuffle);
  c.ECHOIN = s.echo_in ? 'Y' : 'N';
  c.ECHOUT = s.echo_out ? 'Y' : 'N';
  // Comes after the codes are set, as the derived fields are worked out from the record as it
  // stands.
  files::derive_range(c);
  return c;
}

// A flag is on only when it holds the upper-case letter; line 2 is off only at 'N'.
Settings from_config(const files::Config& c) {
  Settings s;
  s.kind = c.KIND;
  // A lower-case 'n' therefore still asks for the key file, while a lower-case 'y' in the other
  // flags leaves them off.
  s.key_file = c.KEYFIL != 'N';
  s.transpose = c.TRANSP == 'Y';
  s.low_code = c.LOCODE;
  s.high_code = c.HICODE;
  s.header = c.HEADER == 'Y';
  s.hash_check = c.HASHCK == 'Y';
  s.reshuffle = c.NSHUF;
  s.echo_in = c.ECHOIN == 'Y';
  s.echo_out = c.ECHOUT == 'Y';
  // The record does not say where it came from, so origin keeps its default until a caller such as
  // read_settings sets it.
  return s;
}

// Values made in code can lie beyond what the file's columns hold; a file's values never do.
std::vector<Problem> width_problems(const Settings& s) {
  std::vector<Problem> out;
  auto fits = [&](int line, const char* name, int v, int lo, int hi, const char* columns) {
    if (v < lo || v > hi) {
      out.push_back(
          {line, std::string(name) + " " + std::to_string(v) + " DOES NOT FIT " + columns});
    }
  };
  fits(1, "KIND", s.kind, 0, 9, "ITS 1 COLUMN");
  // Both bounds are allowed. A minus sign takes up one of the three columns, so the range runs
  // from -99 to 999, and -100 is a problem.
  fits(4, "LOCODE", s.low_code, -99, 999, "ITS 3 COLUMNS");
  fits(5, "HICODE", s.high_code, -99, 999, "ITS 3 COLUMNS");
  fits(8, "NSHUF", s.reshuffle, -99, 999, "ITS 3 COLUMNS");
  return out;
}

Error settings_problems(const Settings& s) {
  std::vector<Problem> problems = width_problems(s);
  if (problems.empty()) {
    // Reached only when every width fits, since a narrowed value could pass these checks as
    // another number. The caller so gets width problems or the file's own problems, never both
    // together.
    for (const files::ConfigProblem& p : files::config_problems(to_config(s))) {
      problems.push_back({p.line, p.text});
    }
  }
  if (problems.empty()) return {};
  const std::string where =
      s.origin.path.empty() ? "settings" : "configuration " + quoted(s.origin.path);
  for (Problem& p : problems) p.message = where + " line " + std::to_string(p.line) + ": " + p.text;
  Error e = failure(Code::kSettingsInvalid, problems.front().message, s.origin.path);
  e.line = static_cast<std::uint64_t>(problems.front().line);
  // Moved last, because the message and the line above are read from the first problem in the
  // list.
  e.problems = std::move(problems);
  return e;
}

}  // namespace detail

// ---- Settings

std::string_view version() { return mv5::kPackageVersion; }
std::string_view format_version() { return mv5::VERSION; }

Error Settings::check() const {
  return guarded([&] { return settings_problems(*this); });
}

int Settings::acting_kind() const { return files::acting_kind(kind); }

std::vector<Problem> Settings::warnings() const {
  std::vector<Problem> out;
  const std::string text = files::kind_warning(kind);
  if (text.empty()) return out;
  const std::string where =
      origin.path.empty() ? "settings" : "configuration " + detail::quoted(origin.path);
  out.push_back({1, text, where + " line 1: " + text});
  return out;
}

Error read_settings_text(std::string_view text, Settings& out, const std::string& name) {
  return guarded([&]() -> Error {
    auto bytes = std::make_unique<ViewSource>(text, files::kMaxConfigBytes);
    // The reference is taken before the pointer is moved. The move leaves the source at its
    // address, and LineInput then holds it, so over_limit can still be asked while settings_from
    // reads.
    const ViewSource& view = *bytes;
    LineInput in(std::move(bytes), static_cast<std::int64_t>(text.size()));
    return settings_from(
        in, [&] { return view.over_limit(); }, name, out);
  });
}

std::string user_settings_file() { return files::user_config_file(); }

std::vector<SettingText> setting_texts() {
  std::vector<SettingText> out;
  for (const files::Setting& s : files::kSettings) {
    out.push_back({s.line, std::string(s.name), s.flag, std::string(s.question)});
  }
  return out;
}

std::string setting_meaning(const Settings& settings, int line) {
  return files::setting_meaning(to_config(settings), line);
}

}  // namespace marvesk5
