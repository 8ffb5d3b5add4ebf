/*
 * Runs marvesk5 from its command line, without the dialogue. batch_main hands help, recover and
 * repair to their own entry points; other command lines go through parse, which yields one Request
 * or ends the run. From there info goes straight to its files, while check, encode and decode
 * first settle the configuration and then the keys, which are read under those settings. A run is
 * cut short by throwing Exit, which batch_main or help_main turns into the returned status, so the
 * helpers count on the Reporter's usage and fail not returning.
 */
#include "front/marvesk5/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format.h"
#include "front/common/messages.h"
#include "front/common/options.h"
#include "front/marvesk5/help.h"
#include "front/marvesk5/recover.h"
#include "front/marvesk5/repair.h"
#include "front/marvesk5/request.h"
#include "marvesk5/marvesk5.h"

namespace mv5::front {

namespace {

// These ids tie the table below to the switches in take_option and take_trust_option. A new id
// needs a case in one of the two: without it the option falls to the empty default and is accepted
// without effect.
enum Option : int {
  kKeys,
  kConfig,
  kOutput,
  kForce,
  kQuiet,
  kProgress,
  kNoProgress,
  kHelp,
  kVersion,
  kThreads,
  kNoSync,
  kStrict,
  kEol,
  kVerbose,
  kJson,
  kSuffix,
  kStdout,
  kRecursive,
  kOutputDir,
  kJobs
};

// Each row gives the id, the short letter (0 when there is only the long form), the long name and
// whether a value follows. The table is the same for every command, so refusals that depend on the
// command come later, from the check functions and parse.
constexpr OptionSpec kOptions[] = {
    {kKeys, 'k', "keys", true},
    {kConfig, 'c', "config", true},
    {kOutput, 'o', "output", true},
    {kForce, 'f', "force", false},
    {kQuiet, 'q', "quiet", false},
    {kProgress, 0, "progress", false},
    {kNoProgress, 0, "no-progress", false},
    {kThreads, 0, "threads", true},
    {kNoSync, 0, "no-sync", false},
    {kHelp, 'h', "help", false},
    {kVersion, 'V', "version", false},
    {kStrict, 0, "strict", false},
    {kEol, 0, "eol", true},
    {kVerbose, 'v', "verbose", false},
    {kJson, 0, "json", false},
    {kSuffix, 'S', "suffix", true},
    {kStdout, 0, "stdout", false},
    {kRecursive, 'r', "recursive", false},
    {kOutputDir, 0, "output-dir", true},
    {kJobs, 'j', "jobs", true},
};

// The commands, as an unknown one is answered.
constexpr std::string_view kCommands = "encode, decode, check, info, recover or repair";

// The options of the trust commands, and their FILE operands; the rest is parse()'s.
void take_trust_option(Reporter& rep, const ParsedOption& opt, Request& req) {
  switch (opt.id) {
    case kStrict:
      req.strict = true;
      break;
    case kEol:
      if (opt.value == "lf") {
        req.eol = marvesk5::LineEnd::kLf;
      } else if (opt.value == "crlf") {
        req.eol = marvesk5::LineEnd::kCrLf;
      } else {
        rep.usage("option '" + opt.written + "' needs lf or crlf, not '" + opt.value + "'");
      }
      // The line end alone cannot tell a default from a choice, so this flag is what lets
      // check_trust_request refuse --eol with check and info.
      req.eol_given = true;
      break;
    case kVerbose:
      ++req.verbose;
      break;
    case kJson:
      req.json = true;
      break;
    default:
      break;
  }
}

// Needs the command letter and, for check and info, the file list, so it runs after take_command.
// The list is still as typed: a folder counts as a FILE here, even if expand_folders later finds
// nothing coded in it.
void check_trust_request(Reporter& rep, const Request& req) {
  if (req.eol_given && req.MODE != 'D' && req.MODE != 'E') {
    rep.usage("option '--eol' goes with encode and decode");
  }
  if (req.strict && req.MODE != 'D' && req.MODE != 'E') {
    rep.usage("option '--strict' goes with encode and decode");
  }
  if (req.json && req.MODE != 'I') rep.usage("options '-v' and '--json' go with info");
  if (req.verbose != 0 && req.json) rep.usage("choose one of '-v' and '--json'");
  if ((req.MODE == 'C' || req.MODE == 'I') && req.files.empty()) {
    rep.usage(std::string("missing FILE: name the coded files to ") +
              (req.MODE == 'C' ? "check" : "look at"));
  }
}

// The options that say where the outputs go, and how many files run at once.
void check_files_request(Reporter& rep, const Request& req, bool any_given) {
  if (req.MODE != 'E' && req.MODE != 'D') {
    if (any_given) {
      rep.usage(
          "options '-S', '--stdout', '--output-dir' and '-j' go with encode and "
          "decode");
    }
    return;
  }
  // -r is refused even with one FILE, since a single folder can yield many outputs for the one
  // name.
  if (req.output_given && (req.inputs.size() > 1 || req.recursive)) {
    rep.usage("-o names the output of a single FILE; with several, drop it or use --output-dir");
  }
  if (req.output_given && req.to_stdout) rep.usage("choose one of '-o' and '--stdout'");
  if (!req.output_dir.empty() && (req.output_given || req.to_stdout)) {
    rep.usage("option '--output-dir' goes without '-o' and '--stdout'");
  }
  if (req.suffix.empty()) rep.usage("option '-S' needs a suffix, such as .mv5");
  if (req.suffix.find('/') != std::string::npos) {
    rep.usage("option '-S' needs a suffix without a slash, such as .mv5");
  }
  int dashes = 0;
  // Only the exact name '-' counts, so './-' still names a file. The operands 'a - b -' give 2 and
  // are refused, as the first reader would leave nothing for the second.
  for (const std::string& in : req.inputs) dashes += in == "-" ? 1 : 0;
  if (dashes > 1) rep.usage("standard input can be read once: name '-' once");
}

// A refused command line, answered with a hint where it is a habit of the compressing tools.
[[noreturn]] void refuse_options(Reporter& rep, const ParsedArgs& args) {
  // The one-letter commands of the compressing tools, named here as commands.
  struct Habit {
    // Compared whole with the text parse_options leaves in args.error. If the wording changes
    // there, the hint is silently lost and the plain usage error is shown.
    const char* error;
    const char* hint;
  };
  constexpr Habit kHabits[] = {
      {"unknown option '-d'", "decode is a command here: 'marvesk5 decode -k KEYFILE FILE'"},
      {"unknown option '-t'",
       "a coded file is tested by a command here: 'marvesk5 check -k KEYFILE FILE'"},
      {"unknown option '-l'", "a coded file is listed by a command here: 'marvesk5 info FILE'"},
  };
  for (const Habit& h : kHabits) {
    if (args.error != h.error) continue;
    rep.error(args.error);
    rep.hint(h.hint);
    throw Exit{kExitUsage};
  }
  rep.usage(args.error);
}

// The options that may be given once, and whether one that only goes with files was given.
struct Given {
  bool keys = false, config = false, suffix = false, dir = false;
  // Set by -S, --stdout, --output-dir and -j. The values would not be enough: '-S .mv5' asks for
  // what is already the default suffix and still has to be refused with check.
  bool files_option = false;
};

// One option of the command line, taken into the request.
void take_option(Reporter& rep, const ParsedArgs& args, const ParsedOption& opt, Request& req,
                 Given& given) {
  // Shared by the options that take a path. With '-k a -k b' the second call finds the flag set
  // and ends the run. Since an empty value is refused too, an empty config later on means that -c
  // was not given.
  auto once = [&](bool& was_given) {
    if (was_given) rep.usage("option '" + opt.written + "' is given twice");
    was_given = true;
    if (opt.value.empty()) rep.usage("option '" + opt.written + "' needs a file name");
  };
  switch (opt.id) {
    // Options are taken in the order typed, so this ends the run before later ones are looked at
    // and before a missing command or key file could be refused. An error found by parse_options
    // still comes first, as it has read the whole line by then.
    case kHelp: {
      // The help of the command named, wherever --help stands; the whole usage without one.
      const char MODE = args.operands.empty() ? ' ' : help_command(args.operands[0]);
      put_standard_output(rep, command_help(MODE));
      throw Exit{kExitNormal};
    }
    case kVersion:
      put_standard_output(rep, version_text("marvesk5"));
      throw Exit{kExitNormal};
    case kKeys:
      once(given.keys);
      req.keys = opt.value;
      break;
    case kConfig:
      once(given.config);
      req.config = opt.value;
      break;
    case kOutput:
      once(req.output_given);
      req.output = opt.value;
      break;
    case kForce:
      req.force = true;
      break;
    case kQuiet:
      req.quiet = true;
      break;
    case kThreads:
      take_threads(rep, opt, req.threads);
      break;
    case kJobs:
      if (!parse_count(opt.value, 1, 1024, req.jobs)) {
        rep.usage("option '" + opt.written + "' needs a number of jobs from 1 to 1024");
      }
      given.files_option = true;
      break;
    case kSuffix:
      // The helper above is not used, because its message asks for a file name. An empty suffix is
      // left to check_files_request, which words it properly.
      if (given.suffix) rep.usage("option '" + opt.written + "' is given twice");
      given.suffix = true;
      req.suffix = opt.value;
      given.files_option = true;
      break;
    case kStdout:
      req.to_stdout = true;
      given.files_option = true;
      break;
    case kRecursive:
      req.recursive = true;
      break;
    case kOutputDir:
      once(given.dir);
      req.output_dir = opt.value;
      // 'out//' becomes 'out', while '/' keeps its only character and stays the root.
      while (req.output_dir.size() > 1 && req.output_dir.back() == '/') {
        req.output_dir.pop_back();
      }
      given.files_option = true;
      break;
    case kProgress:
      req.progress = 1;
      break;
    case kNoProgress:
      req.progress = 0;
      break;
    case kNoSync:
      req.sync = false;
      break;
    default:
      take_trust_option(rep, opt, req);
      break;
  }
}

// The command word, the first operand; a command line without one is answered with a hint.
void take_command(Reporter& rep, int argc, const char* const* argv, const ParsedArgs& args,
                  Request& req) {
  if (args.operands.empty()) rep.usage("missing command: encode or decode");
  const std::string& command = args.operands[0];
  if (command == "encode") {
    req.MODE = 'E';
  } else if (command == "decode") {
    req.MODE = 'D';
  } else if (command == "check" || command == "info") {
    req.MODE = command == "check" ? 'C' : 'I';
    req.files.assign(args.operands.begin() + 1, args.operands.end());
  } else {
    // Options, then files, and no command: most likely an encoding was meant.
    if (argc > 1 && argv[1][0] == '-') {
      // For 'marvesk5 -k KEYS a.txt' the first operand is a.txt, which is no command, and the line
      // offered is 'marvesk5 encode -k KEYS a.txt'.
      std::string meant = "marvesk5 encode";
      for (int i = 1; i < argc; ++i) meant += std::string(" ") + argv[i];
      rep.error("unknown command '" + command + "': " + std::string(kCommands));
      rep.hint("did you mean '" + meant + "'?");
      throw Exit{kExitUsage};
    }
    rep.usage("unknown command '" + command + "': " + std::string(kCommands));
  }
}

// The order of the steps matters: options come first so that --help works without a command, then
// the command, on which the checks depend, then the inputs, which check_files_request counts.
Request parse(Reporter& rep, int argc, const char* const* argv) {
  ParsedArgs args = parse_options(argc, argv, kOptions);
  if (!args.error.empty()) refuse_options(rep, args);
  Request req;
  Given given;
  for (const ParsedOption& opt : args.options) take_option(rep, args, opt, req, given);
  take_command(rep, argc, argv, args, req);
  check_trust_request(rep, req);
  if (req.MODE == 'E' || req.MODE == 'D') {
    req.inputs.assign(args.operands.begin() + 1, args.operands.end());
  }
  check_files_request(rep, req, given.files_option);
  // info returns before the key checks because it works without keys; -k and -c are refused, not
  // ignored.
  if (req.MODE == 'I') {
    if (given.keys || given.config) rep.usage("info needs no keys and no configuration");
    return req;
  }
  if (req.MODE == 'C' && req.output_given) rep.usage("check writes no file: drop -o");
  if (!given.keys) rep.usage("missing -k KEYFILE: the keys come from a key file");
  if (req.keys == "-") rep.usage("the keys cannot come from standard input; name a key file");
  if (req.config == "-") rep.usage("the configuration cannot come from standard input");
  return req;
}

// Asks only whether stat can reach the path. Links are followed, so a dangling one counts as
// absent.
bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The configuration a run reads, when -c does not name it: $MARVESK5_CONFIG, else CONFIG.MV5
// in the current folder (any letter case), else the user's own. Left empty when there is none,
// so that the message is that of the current folder.
void resolve_config(Request& req) {
  if (!req.config.empty()) {
    req.config_where = "named with -c";
    return;
  }
  // The variable is taken at its word, without testing that the file exists: a wrong path is
  // reported by take_config and does not fall through to the current folder. An empty value counts
  // as unset.
  if (const char* env = std::getenv("MARVESK5_CONFIG"); env != nullptr && *env != '\0') {
    req.config = env;
    req.config_where = "named by MARVESK5_CONFIG";
    return;
  }
  const std::string here = marvesk5::find_settings_file(".");
  if (is_file(here)) {
    // Read as read_settings("") reads it, so that its messages stay those of the folder's file.
    req.config_where = "in the current folder";
    return;
  }
  if (const std::string own = marvesk5::user_settings_file(); !own.empty() && is_file(own)) {
    req.config = own;
    req.config_where = "the user's own";
  }
}

using marvesk5::Code;

// Which configuration was read, for -v.
void tell_config(Reporter& rep, const Request& req) {
  if (req.verbose == 0) return;
  // An empty config stands for the current folder's file, so its name is looked up again for the
  // message. By now take_config has read it or ended the run.
  const std::string file = req.config.empty() ? marvesk5::find_settings_file(".") : req.config;
  rep.notice("configuration " + quoted(file) + " (" + req.config_where + ")");
}

// Returns only when the settings were read. The tests for kSettingsOpen go from the narrowest to
// the widest, and each relies on fail not returning; placed first, the general one would hide the
// other two messages.
void take_config(Reporter& rep, const Request& req, marvesk5::Settings& settings) {
  const marvesk5::Error e = marvesk5::read_settings(req.config, settings);
  if (e.ok()) return;
  const std::string setup_hint = "run 'mvsetup5' to write one, or name one with -c CONFIG";
  // ENOENT limits this to a file that does not exist. One that is there but may not be opened gets
  // the general message further down.
  if (e.code == Code::kSettingsOpen && req.config.empty() && e.detail == ENOENT) {
    // None named, none here, none of the user's: each place looked in is said.
    rep.fail(kExitStop, e.message + ", nor a configuration of your own",
             "run 'mvsetup5' to write one here, or 'mvsetup5 --user' to write your own for "
             "every folder; or name one with -c CONFIG");
  }
  if (e.code == Code::kSettingsOpen && req.config_where == "named by MARVESK5_CONFIG") {
    rep.fail(
        kExitStop,
        "cannot open configuration " + quoted(e.file) + " (named by MARVESK5_CONFIG): " + e.reason,
        "set MARVESK5_CONFIG to a configuration file, or unset it");
  }
  if (e.code == Code::kSettingsOpen) rep.fail(kExitStop, e.message, setup_hint);
  if (e.code == Code::kSettingsTooLarge) {
    rep.fail(kExitStop, e.message, "name the configuration file with -c CONFIG");
  }
  const std::string check_hint = "run 'mvsetup5 --check " + e.file + "' to see every line";
  if (e.code == Code::kSettingsRead) rep.fail(kExitError, e.message, check_hint);
  if (e.code == Code::kSettingsInvalid) {
    // Every problem is shown before the run ends, so Exit is thrown by hand; fail would stop at
    // the first.
    for (const marvesk5::Problem& p : e.problems) rep.error(p.message);
    rep.hint(check_hint);
    throw Exit{kExitStop};
  }
  rep.fail(kExitError, e.message);
}

// What in the settings works otherwise than it reads (a kind that acts as another): a warning
// when encoding, a refusal with --strict, since a reader of the settings would be misled; a
// legacy file is decoded under them all the same.
void warn_settings(Reporter& rep, const Request& req, const marvesk5::Settings& settings) {
  // --strict is tested before -q, so -q hides the warnings but does not lift the refusal. The
  // first warning is enough to refuse.
  for (const marvesk5::Problem& p : settings.warnings()) {
    if (req.strict) {
      rep.fail(kExitStop, "--strict: " + p.message,
               "set line 1 of the configuration to 1, 2 or 3; without --strict it is encoded all "
               "the same");
    }
    if (!req.quiet) rep.warning(p.message);
  }
}

void take_keys(Reporter& rep, Request& req, const marvesk5::Settings& settings,
               marvesk5::Keys& keys) {
  const marvesk5::Error e = marvesk5::read_keys(req.keys, keys, settings, req.key_warnings);
  switch (e.code) {
    case Code::kOk:
      break;
    case Code::kKeysOpen:
    case Code::kTooManyKeys:
      rep.fail(kExitStop, e.message);
    case Code::kKeysTooLarge:
      rep.fail(kExitStop, e.message, "'mvsetup5 --new-keys FILE' writes a key file of good keys");
    case Code::kKeysRead:
      rep.fail(kExitError, e.message,
               "a key stands right-aligned in columns 1-10; blanks count as zeros");
    default:
      rep.fail(kExitError, e.message);
  }
  // Too many keys is reported by the read itself; too few can only be told once the whole file has
  // been taken, hence this second test.
  if (const marvesk5::Error few = keys.check(); few.code == Code::kTooFewKeys) {
    rep.fail(kExitStop, few.message, "'mvsetup5 --new-keys FILE' writes a key file of good keys");
  }
}

// check -r and info -r: each FILE that is a folder stands for the coded files under it, in the
// order of the walk (a configuration file is never taken for one). False when a folder could not
// be read, which was said.
bool expand_folders(Reporter& rep, Request& req) {
  if (!req.recursive) return true;
  bool all_read = true;
  std::vector<std::string> files;
  WalkCalls calls;
  calls.take = [&](const std::string& path, const std::string&) {
    // A configuration file can carry the same ending as a coded one, so it is left out by name, in
    // lower case to match CONFIG.MV5 and Config.mv5 alike. In a path without a slash rfind gives
    // npos, and npos + 1 is 0, so the whole path is the name.
    std::string name = path.substr(path.rfind('/') + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "config.mv5" && ends_in_suffix(path, req.suffix)) files.push_back(path);
  };
  calls.skipped = [](const std::string&, const std::string&) {};
  // A folder that cannot be read is reported and remembered, not fatal: the files found elsewhere
  // are still worked on, and the run starts from kExitError.
  calls.failed = [&](const std::string& path, int err) {
    rep.error("cannot read the folder " + quoted(path) + ": " + std::strerror(err));
    all_read = false;
  };
  for (const std::string& file : req.files) {
    struct stat st;
    // A file named outright skips the suffix and name tests. A path that stat cannot reach is kept
    // as well, so that opening it later gives the message. '-' is never looked up as a folder.
    if (file != "-" && ::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      walk_folder(file, calls);
    } else {
      files.push_back(file);
    }
  }
  req.files = std::move(files);
  return all_read;
}

// Standard output for the reports of check and info; a failed write ends the run.
void put_out(Reporter& rep, std::string_view text) { put_standard_output(rep, text); }
// Goes on to the next FILE after a failure, so one unreadable file does not hide the state of the
// rest.
int run_info(Reporter& rep, Request& req) {
  marvesk5::Options options;
  options.dash_is_standard = true;
  int status = expand_folders(rep, req) ? kExitNormal : kExitError;
  for (const std::string& file : req.files) {
    marvesk5::Inspection ins;
    const marvesk5::Error e = marvesk5::inspect_file(file, ins, options);
    if (!e.ok()) {
      rep.error(e.message);
      status = kExitError;
      continue;
    }
    // The JSON and the summary get their line end here, while the report is put out as it stands.
    // check_trust_request has already refused -v together with --json.
    put_out(rep, req.json ? ins.json + "\n" : req.verbose ? ins.report : ins.summary + "\n");
    // A problem raises the status only from normal, while an error overwrites whatever is there. A
    // faulty file and an unreadable one therefore end in kExitError in either order.
    if (ins.problem_count != 0 && status == kExitNormal) status = kExitStop;
  }
  return status;
}

// Settings and keys are taken once and serve all the files. A failure there ends the run, while
// the failure of one file is reported and the loop goes on.
int run_check(Reporter& rep, Request& req) {
  marvesk5::Settings settings;
  marvesk5::Keys keys;
  take_config(rep, req, settings);
  tell_config(rep, req);
  take_keys(rep, req, settings, keys);
  warn_keys(rep, req);
  marvesk5::Options options;
  options.dash_is_standard = true;
  options.threads = req.threads;
  options.quiet = true;
  int status = expand_folders(rep, req) ? kExitNormal : kExitError;
  for (const std::string& file : req.files) {
    marvesk5::Check check;
    const marvesk5::Error e = marvesk5::check_file(file, settings, keys, check, options);
    if (!e.ok()) {
      rep.error(e.message);
      status = kExitError;
      continue;
    }
    put_out(rep, quoted(file) + ": " + check.text + "\n");
    if (check.verdict != marvesk5::Verdict::kOk && status == kExitNormal) status = kExitStop;
  }
  return status;
}

// marvesk5 help [COMMAND]: the help of COMMAND, as COMMAND --help shows it.
int help_main(int argc, const char* const* argv) {
  Reporter rep("marvesk5");
  try {
    if (argc > 3) rep.usage("help takes one COMMAND");
    const std::string command = argc == 3 ? argv[2] : "";
    // recover and repair bring their own help, reached by rebuilding the line as 'marvesk5 recover
    // --help'. Without a COMMAND the word is empty, neither test below holds and this array goes
    // unused.
    const char* const again[] = {argv[0], argv[2], "--help"};
    if (command == "recover") return recover_main(3, again);
    if (command == "repair") return repair_main(3, again);
    const char MODE = help_command(command);
    // A blank comes back both for no word and for an unknown one. Only the second is an error; the
    // first shows the whole usage.
    if (!command.empty() && MODE == ' ') {
      rep.usage("unknown command '" + command + "': " + std::string(kCommands));
    }
    put_standard_output(rep, command_help(MODE));
    return kExitNormal;
  } catch (const Exit& e) {
    return e.status;
  }
}

}  // namespace

// help, recover and repair have to be caught before parse, since take_command does not know them
// and would answer 'recover' as an unknown command.
int batch_main(int argc, const char* const* argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "help") return help_main(argc, argv);
  if (is_recover_command(argc, argv)) return recover_main(argc, argv);
  if (is_repair_command(argc, argv)) return repair_main(argc, argv);
  Reporter rep("marvesk5");
  try {
    Request req = parse(rep, argc, argv);
    marvesk5::install_signal_cleanup();
    // info leaves before resolve_config, so a missing or faulty configuration cannot stop it.
    if (req.MODE == 'I') return run_info(rep, req);
    resolve_config(req);
    if (req.MODE == 'C') return run_check(rep, req);
    marvesk5::Settings settings;
    marvesk5::Keys keys;
    take_config(rep, req, settings);
    tell_config(rep, req);
    if (req.MODE == 'E') warn_settings(rep, req, settings);
    take_keys(rep, req, settings, keys);
    // Jobs are planned only once settings and keys are in hand, so an unusable key file ends the
    // run before work on the outputs begins.
    std::vector<FileJob> jobs = plan_jobs(rep, req);
    return run_jobs(rep, req, jobs, settings, keys);
  } catch (const Exit& e) {
    return e.status;
  }
}

}  // namespace mv5::front
