#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format.h"
#include "front/mvsetup5/commands.h"
#include "front/mvsetup5/settings.h"
#include "marvesk5/marvesk5.h"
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

// What mvsetup5 says goes to standard output; a failed write ends the run (status 2).
void say(front::Reporter& rep, std::string_view text) { front::put_standard_output(rep, text); }

bool is_yes(std::string answer) {
  while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.pop_back();
  while (!answer.empty() && answer.front() == ' ') answer.erase(0, 1);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

// The file written, and the words that differ between the one here and the user's own.
struct Target {
  std::string path;
  std::string_view where;  // after "exists" in the question
  std::string_view again;  // the command that writes it again
};

void confirm_replace(front::Reporter& rep, Answers& answers, const Target& target) {
  const std::string& path = target.path;
  say(rep, path + " exists" + std::string(target.where) + "; replace it? [y/N] ");
  std::string answer;
  if (answers.next(answer) && is_yes(answer)) return;
  say(rep, "\n");
  rep.fail(kExitStop, front::quoted(path) + " was not replaced",
           "answer y to replace it, or use -f");
}

void ask_settings(front::Reporter& rep, Answers& answers, files::Config& cfg) {
  say(rep,
      "mvsetup5 writes the settings of marvesk5, ten lines, one question each.\n"
      "Press Return to take the value in brackets.\n");
  for (const Setting& s : kSettings) {
    say(rep, "\n" + std::to_string(s.line) + ". " + std::string(s.name) + ": " +
                 std::string(s.question) + "\n");
    for (;;) {
      say(rep, std::string(s.name) + " [" + value_text(cfg, s.line) + "]: ");
      std::string answer;
      if (!answers.next(answer)) {
        say(rep, "\n");
        rep.fail(kExitStop,
                 "the input ended before the ten settings were given; nothing was written",
                 "answer every question, or run 'mvsetup5 --defaults'");
      }
      std::optional<std::string> wrong = take_answer(cfg, s.line, answer);
      if (!wrong) break;
      say(rep, "   not usable: " + *wrong + "\n");
    }
  }
}

// Make folder unless it stands there already; a new one is its owner's alone, as a folder of
// settings should be.
void make_folder(front::Reporter& rep, const std::string& folder) {
  const int err = recio::make_folder(folder, 0700);
  if (err == 0) return;
  rep.fail(kExitStop,
           "cannot make the folder " + front::quoted(folder) + ": " +
               (err == EEXIST ? std::string("something else stands there") : std::strerror(err)));
}

// The user's own configuration, where marvesk5 looks last: $XDG_CONFIG_HOME/marvesk5/CONFIG.MV5,
// else ~/.config/marvesk5/CONFIG.MV5; its folders are made when missing. The name is exact, as
// marvesk5 looks for it.
Target user_target(front::Reporter& rep) {
  const std::string file = marvesk5::user_settings_file();
  if (file.empty()) {
    rep.fail(kExitStop,
             "no folder for the user's configuration: HOME is not set, nor XDG_CONFIG_HOME to "
             "an absolute path",
             "set HOME, or run 'mvsetup5' without --user to write CONFIG.MV5 here");
  }
  const std::string folder = file.substr(0, file.rfind('/'));
  make_folder(rep, folder.substr(0, folder.rfind('/')));
  make_folder(rep, folder);
  return {file, "", "mvsetup5 --user"};
}

}  // namespace

int write_config(front::Reporter& rep, bool defaults_only, bool force, bool user) {
  const Target target =
      user ? user_target(rep) : Target{recio::find_config_file("."), " here", "mvsetup5"};
  const std::string& path = target.path;
  switch (recio::refuse_replacing(path, recio::Links::kFollow)) {
    case recio::OutputRefusal::kNotRegular:
      rep.fail(kExitStop, "cannot replace " + front::quoted(path) + ": it is not a regular file",
               user ? "remove it first" : "remove it first, or run mvsetup5 in another folder");
    case recio::OutputRefusal::kStickyFolder:
      rep.fail(kExitStop, "cannot replace " + front::quoted(path) + ": " + sticky_text(),
               "run mvsetup5 in a folder of your own");
    default:
      break;
  }
  Answers answers;
  const bool exists = recio::regular_file_exists(path);
  if (!force && exists) confirm_replace(rep, answers, target);
  // A file that was not there when the run began, and appears while the questions are asked,
  // is not replaced unasked.
  recio::OutputOptions placing;
  placing.replace = force || exists;
  placing.regular_only = true;
  files::Config cfg = default_config();
  if (!defaults_only) ask_settings(rep, answers, cfg);
  if (!files::config_problems(cfg).empty()) {
    rep.fail(kExitError, "these settings cannot be used; nothing was written");
  }
  if (recio::IoResult r = write_config_file(path, cfg, placing); !r.ok()) {
    if (r.errno_value() == EEXIST) {
      rep.fail(kExitStop, front::quoted(path) + " appeared during the run and was left as it is",
               "run '" + std::string(target.again) + "' again to replace it");
    }
    rep.fail(kExitError,
             "cannot write " + front::quoted(path) + ": " + std::string(recio::message(r)));
  }
  say(rep, "\n" + path + " written; marvesk5 shows it as:\n");
  for (int n = 1; n <= files::kConfigLines; ++n) say(rep, echo_line(cfg, n) + "\n");
  return kExitNormal;
}

}  // namespace mv5::setup
