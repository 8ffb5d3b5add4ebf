#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "format.h"
#include "front/common/messages.h"
#include "front/common/sources.h"
#include "front/mvsetup5/commands.h"
#include "front/mvsetup5/settings.h"

namespace mv5::setup {

namespace {

std::string shown_value(const run::Config& cfg, int n) {
  std::string v = value_text(cfg, n);
  if (kSettings[n - 1].flag) {
    auto c = static_cast<unsigned char>(v[0]);
    if (c == ' ') return "' '";
    if (c < 32 || c >= 127) return "?";
  }
  return v;
}

std::string explained_line(const run::Config& cfg, int n) {
  char head[64];
  std::snprintf(head, sizeof head, "line %2d  %-6s %5s  ", n,
                std::string(kSettings[n - 1].name).c_str(), shown_value(cfg, n).c_str());
  return head + meaning(cfg, n) + "\n";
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
  std::string out = conf.path + ", as marvesk5 reads it:\n";
  const int read = conf.read.io.ok() ? run::kConfigLines : conf.read.line - 1;
  run::Config cfg = conf.cfg;
  run::derive_range(cfg);
  for (int n = 1; n <= read; ++n) out += explained_line(cfg, n);
  (void)front::write_all(STDOUT_FILENO, out);
  if (!conf.read.io.ok()) {
    rep.fail(
        kExitStop,
        name + " line " + std::to_string(conf.read.line) + ": " + front::failure_text(conf.read.io),
        "run 'mvsetup5' to write a good one");
  }
  if (!conf.problems.empty()) {
    for (const run::ConfigProblem& p : conf.problems) {
      rep.error(name + " line " + std::to_string(p.line) + ": " + p.text);
    }
    rep.hint("run 'mvsetup5' to write a good one");
    return kExitStop;
  }
  (void)front::write_all(STDOUT_FILENO, conf.path + " can be used.\n");
  return kExitNormal;
}

}  // namespace mv5::setup
