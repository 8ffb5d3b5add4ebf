/*
 * Loads one configuration, explains on standard output the lines that could be read, and returns
 * or throws the exit status. check_config first refuses a file that cannot be opened, is too large
 * or looks like a key file, and nothing from its lines is shown in those cases. The remaining text
 * is gathered in one string by explained_line and put out before a read error or the problems are
 * reported, so the good lines come ahead of the complaint. Only a file that passes these tests
 * gets the closing sentence and the normal status.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "format.h"
#include "front/common/messages.h"
#include "front/common/sources.h"
#include "front/mvsetup5/commands.h"
#include "front/mvsetup5/settings.h"
#include "recio/safe_file.h"

namespace mv5::setup {

namespace {

// A flag is one raw byte from the file, so a blank is quoted to be visible, and control bytes and
// bytes from 127 up become "?" instead of reaching the terminal.
std::string shown_value(const files::Config& cfg, int n) {
  std::string v = value_text(cfg, n);
  if (kSettings[n - 1].flag) {
    auto c = static_cast<unsigned char>(v[0]);
    if (c == ' ') return "' '";
    if (c < 32 || c >= 127) return "?";
  }
  return v;
}

std::string explained_line(const files::Config& cfg, int n) {
  char head[64];
  std::snprintf(head, sizeof head, "line %2d  %-6s %5s  ", n,
                std::string(kSettings[n - 1].name).c_str(), shown_value(cfg, n).c_str());
  return head + meaning(cfg, n) + "\n";
}

// Whether the n lines read look like keys rather than settings: on every line the value field and
// its text part hold nothing but one number, right-aligned past the field into the text part, as
// the keys of a key file stand in columns 1-10. Such a file is refused without showing its lines,
// since their values would be digits of the keys.
bool looks_like_keys(const front::ConfigFile& conf, int n) {
  // With no line read, the loop below would find nothing against the file and call it a key file.
  if (n == 0) return false;
  files::Config cfg = conf.cfg;
  for (int i = 1; i <= n; ++i) {
    if (const char* flag = files::config_flag_field(cfg, i)) {
      // A key may lay a blank, a sign or one of its digits over a flag column; any other
      // character, such as Y or N, settles that this is a configuration.
      const char c = *flag;
      if (c != ' ' && c != '-' && c != '+' && (c < '0' || c > '9')) return false;
    }
    std::string_view text(conf.REMARKS[i - 1], 72);
    std::size_t at = text.find_first_not_of(' ');
    if (at != std::string_view::npos && (text[at] == '-' || text[at] == '+')) ++at;
    // A blank text part leaves at as npos, which is the largest size_t, so the size test catches
    // it before text[at] is read.
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    // Only blanks may follow the digits: "   4711   " counts as a key, while "   47 11" or "   47
    // lines" does not.
    at = text.find_first_not_of("0123456789", at);
    if (at != std::string_view::npos && text.find_first_not_of(' ', at) != std::string_view::npos)
      return false;
  }
  return true;
}

void put_out(front::Reporter& rep, const std::string& text) {
  front::put_standard_output(rep, text);
}

}  // namespace

int check_config(front::Reporter& rep, const std::string& path) {
  front::ConfigFile conf;
  front::load_config(path, conf);
  const std::string name = front::quoted(conf.path);
  if (!conf.opened()) {
    rep.fail(kExitStop,
             "cannot open configuration " + name + ": " +
                 front::failure_text(recio::IoResult::System(conf.open_error)),
             conf.open_error == ENOENT ? "run 'mvsetup5' to write one" : "");
  }
  if (conf.too_large) {
    rep.fail(kExitStop, name + " is larger than 1 MiB: a configuration is ten short lines",
             "name the configuration file, or run 'mvsetup5' to write one");
  }
  std::string out = conf.path + ", as marvesk5 reads it:\n";
  const int read = conf.read.io.ok() ? files::kConfigLines : conf.read.line - 1;
  if (looks_like_keys(conf, read)) {
    rep.fail(kExitStop,
             name + " lines 1-" + std::to_string(read) +
                 ": each holds one number in columns 1-10, as a key file does; it is not a "
                 "configuration",
             "name the configuration file, or run 'mvsetup5' to write one");
  }
  files::Config cfg = conf.cfg;
  files::derive_range(cfg);
  for (int n = 1; n <= read; ++n) out += explained_line(cfg, n);
  put_out(rep, out);
  if (!conf.read.io.ok()) {
    rep.fail(
        kExitStop,
        name + " line " + std::to_string(conf.read.line) + ": " + front::failure_text(conf.read.io),
        "run 'mvsetup5' to write a good one");
  }
  // Each problem is reported before the run ends, with a single hint after the last, so the user
  // sees them together.
  if (!conf.problems.empty()) {
    for (const files::ConfigProblem& p : conf.problems) {
      rep.error(name + " line " + std::to_string(p.line) + ": " + p.text);
    }
    rep.hint("run 'mvsetup5' to write a good one");
    return kExitStop;
  }
  // A warning about the kind leaves the status normal, since the file can still be used.
  if (const std::string w = files::kind_warning(cfg.KIND); !w.empty()) {
    rep.warning(name + " line 1: " + w);
  }
  put_out(rep, conf.path + " can be used.\n");
  return kExitNormal;
}

}  // namespace mv5::setup
