#include <unistd.h>

#include <cerrno>
#include <string>

#include "format.h"
#include "front/mvsetup5/commands.h"
#include "front/mvsetup5/settings.h"
#include "recio/lines.h"
#include "recio/safe_file.h"

namespace mv5::setup {

namespace {

using front::write_all;

// Typed lines from standard input.
class Answers {
 public:
  Answers() : source_(STDIN_FILENO), lines_(source_, recio::LineRules::kConsole, 4096) {}
  // The next typed line, or false at the end of the input.
  bool next(std::string& line) {
    if (lines_.next() != recio::LineReader::Status::kOk) return false;
    line.assign(lines_.line());
    return true;
  }

 private:
  recio::FdSource source_;
  recio::LineReader lines_;
};

void say(std::string_view text) { (void)write_all(STDOUT_FILENO, text); }

bool is_yes(std::string answer) {
  while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.pop_back();
  while (!answer.empty() && answer.front() == ' ') answer.erase(0, 1);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

void confirm_replace(front::Reporter& rep, Answers& answers, const std::string& path) {
  say(path + " exists here; replace it? [y/N] ");
  std::string answer;
  if (answers.next(answer) && is_yes(answer)) return;
  say("\n");
  rep.fail(kExitStop, front::quoted(path) + " was not replaced",
           "answer y to replace it, or use -f");
}

void ask_settings(front::Reporter& rep, Answers& answers, run::Config& cfg) {
  say("mvsetup5 writes the settings of marvesk5, ten lines, one question each.\n"
      "Press Return to take the value in brackets.\n");
  for (const Setting& s : kSettings) {
    say("\n" + std::to_string(s.line) + ". " + std::string(s.name) + ": " +
        std::string(s.question) + "\n");
    for (;;) {
      say(std::string(s.name) + " [" + value_text(cfg, s.line) + "]: ");
      std::string answer;
      if (!answers.next(answer)) {
        say("\n");
        rep.fail(kExitStop,
                 "the input ended before the ten settings were given; nothing was written",
                 "answer every question, or run 'mvsetup5 --defaults'");
      }
      std::optional<std::string> wrong = take_answer(cfg, s.line, answer);
      if (!wrong) break;
      say("   not usable: " + *wrong + "\n");
    }
  }
}

}  // namespace

int write_config(front::Reporter& rep, bool defaults_only, bool force) {
  const std::string path = run::find_config_file(".");
  switch (recio::refuse_replacing(path, recio::Links::kFollow)) {
    case recio::OutputRefusal::kNotRegular:
      rep.fail(kExitStop, "cannot replace " + front::quoted(path) + ": it is not a regular file",
               "remove it first, or run mvsetup5 in another folder");
    case recio::OutputRefusal::kStickyFolder:
      rep.fail(kExitStop, "cannot replace " + front::quoted(path) + ": " + sticky_text(),
               "run mvsetup5 in a folder of your own");
    default:
      break;
  }
  Answers answers;
  const bool exists = recio::regular_file_exists(path);
  if (!force && exists) confirm_replace(rep, answers, path);
  // A file that was not there when the run began, and appears while the questions are asked,
  // is not replaced unasked.
  recio::OutputOptions placing;
  placing.replace = force || exists;
  placing.regular_only = true;
  run::Config cfg = default_config();
  if (!defaults_only) ask_settings(rep, answers, cfg);
  if (!run::config_problems(cfg).empty()) {
    rep.fail(kExitError, "these settings cannot be used; nothing was written");
  }
  if (recio::IoResult r = write_config_file(path, cfg, placing); !r.ok()) {
    if (r.errno_value() == EEXIST) {
      rep.fail(kExitStop, front::quoted(path) + " appeared during the run and was left as it is",
               "run 'mvsetup5' again to replace it");
    }
    rep.fail(kExitError,
             "cannot write " + front::quoted(path) + ": " + std::string(recio::message(r)));
  }
  say("\n" + path + " written; marvesk5 shows it as:\n");
  for (int n = 1; n <= run::kConfigLines; ++n) say(echo_line(cfg, n) + "\n");
  return kExitNormal;
}

}  // namespace mv5::setup
