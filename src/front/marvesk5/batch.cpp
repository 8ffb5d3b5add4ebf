#include "front/marvesk5/batch.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "format.h"
#include "front/common/messages.h"
#include "front/common/options.h"
#include "front/common/progress.h"
#include "front/common/sources.h"
#include "marvesk5/marvesk5.h"
#include "run/keys.h"

namespace mv5::front {

namespace {

enum Option : int {
  kKeys,
  kConfig,
  kOutput,
  kForce,
  kQuiet,
  kProgress,
  kHelp,
  kVersion,
  kThreads,
  kNoSync,
  kStrict,
  kEol,
  kVerbose,
  kJson
};

constexpr OptionSpec kOptions[] = {
    {kKeys, 'k', "keys", true},        {kConfig, 'c', "config", true},
    {kOutput, 'o', "output", true},    {kForce, 'f', "force", false},
    {kQuiet, 'q', "quiet", false},     {kProgress, 0, "progress", false},
    {kThreads, 0, "threads", true},    {kNoSync, 0, "no-sync", false},
    {kHelp, 0, "help", false},         {kVersion, 0, "version", false},
    {kStrict, 0, "strict", false},     {kEol, 0, "eol", true},
    {kVerbose, 'v', "verbose", false}, {kJson, 0, "json", false},
};

constexpr std::string_view kHelpText =
    "Usage: marvesk5\n"
    "  or:  marvesk5 encode -k KEYFILE [OPTION]... [INPUT]\n"
    "  or:  marvesk5 decode -k KEYFILE [OPTION]... [INPUT]\n"
    "  or:  marvesk5 check -k KEYFILE [-c CONFIG] FILE...\n"
    "  or:  marvesk5 info [-v | --json] FILE...\n"
    "Encode a plain text file into a MARVESK5 coded file, or decode a coded file back\n"
    "into plain text, under the keys of KEYFILE and the settings of CONFIG.MV5.\n"
    "With no arguments, run the classic interactive dialogue.\n"
    "'check' decodes each coded FILE to nowhere and says whether it is ok, damaged,\n"
    "coded under other keys, or decodes to noise; 'info' shows each coded FILE's\n"
    "structure and what is wrong in it, without keys.\n"
    "\n"
    "With no INPUT, or when INPUT is -, read standard input. With no -o, or when\n"
    "OUTPUT is -, write standard output.\n"
    "\n"
    "  -k, --keys=KEYFILE     read the keys from KEYFILE: one a line, right-aligned in\n"
    "                           columns 1-10 (required; keys are never taken from the\n"
    "                           command line or the environment)\n"
    "  -c, --config=CONFIG    read the settings from CONFIG instead of CONFIG.MV5 in\n"
    "                           the current folder; its line 2 is not used\n"
    "  -o, --output=OUTPUT    write OUTPUT; it is put in place only when the run ends\n"
    "                           well, and left as it was otherwise\n"
    "  -f, --force            replace an OUTPUT that exists\n"
    "      --no-sync          do not wait until OUTPUT is on the disk: faster for many\n"
    "                           small files, but a system crash soon after may lose it\n"
    "  -q, --quiet            do not show the generators' notices and the warnings\n"
    "      --progress         show a progress bar when standard error is a terminal\n"
    "      --strict           refuse, and leave OUTPUT as it was, an encoding whose input\n"
    "                           has lines that will not come back as they are, and a\n"
    "                           decoding whose text looks like noise\n"
    "      --eol=lf|crlf      decode with LF or CR LF (the default) line ends\n"
    "  -v, --verbose          info: a block of lines a file, every problem on its line\n"
    "      --json             info: one JSON object a file, one a line\n"
    "      --threads=N        work the keystream in N threads (default: one per core;\n"
    "                           small inputs always take one); the output is the same\n"
    "      --help             display this help and exit\n"
    "      --version          output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the file was encoded or decoded; check: every FILE is ok; info: no FILE\n"
    "      has a problem\n"
    "  1   refused: a missing or unusable configuration, a coded file of another\n"
    "      kind, keys that do not match, too few or too many keys, a file that\n"
    "      cannot be opened, an OUTPUT that exists, appeared during the run, is\n"
    "      one of the files read or cannot be replaced; with --strict, lines that\n"
    "      will not come back or a decoded text that looks like noise; check: a\n"
    "      FILE that is not ok; info: a FILE with a problem\n"
    "  2   an error: a damaged line, a file that ends too early, a read or write\n"
    "      failure\n"
    "  64  the command line cannot be used\n"
    "\n"
    "MARVESK5 is a keyed substitution and transposition of a legacy format, for\n"
    "reading and writing files of that format; it is not a modern cipher.\n";

struct Request {
  char MODE = ' ';
  std::string keys;
  std::string config;  // empty: CONFIG.MV5 in the current folder
  std::string input = "-";
  std::string output = "-";
  bool force = false;
  bool quiet = false;
  bool progress = false;
  bool sync = true;
  int threads = 0;  // 0: one per core
  bool strict = false;
  marvesk5::LineEnd eol = marvesk5::LineEnd::kCrLf;
  bool eol_given = false;
  bool verbose = false;
  bool json = false;
  std::vector<std::string> files;  // check and info
};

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
      req.eol_given = true;
      break;
    case kVerbose:
      req.verbose = true;
      break;
    case kJson:
      req.json = true;
      break;
    default:
      break;
  }
}

void check_trust_request(Reporter& rep, const Request& req) {
  if (req.eol_given && req.MODE != 'D') rep.usage("option '--eol' goes with decode");
  if (req.strict && req.MODE != 'D' && req.MODE != 'E') {
    rep.usage("option '--strict' goes with encode and decode");
  }
  if ((req.verbose || req.json) && req.MODE != 'I') {
    rep.usage("options '-v' and '--json' go with info");
  }
  if (req.verbose && req.json) rep.usage("choose one of '-v' and '--json'");
  if ((req.MODE == 'C' || req.MODE == 'I') && req.files.empty()) {
    rep.usage(std::string("missing FILE: name the coded files to ") +
              (req.MODE == 'C' ? "check" : "look at"));
  }
}

Request parse(Reporter& rep, int argc, const char* const* argv) {
  ParsedArgs args = parse_options(argc, argv, kOptions);
  if (!args.error.empty()) rep.usage(args.error);
  Request req;
  bool keys_given = false, config_given = false, output_given = false;
  for (const ParsedOption& opt : args.options) {
    auto once = [&](bool& given) {
      if (given) rep.usage("option '" + opt.written + "' is given twice");
      given = true;
      if (opt.value.empty()) rep.usage("option '" + opt.written + "' needs a file name");
    };
    switch (opt.id) {
      case kHelp:
        (void)write_all(STDOUT_FILENO, kHelpText);
        throw Exit{kExitNormal};
      case kVersion:
        (void)write_all(STDOUT_FILENO, version_text("marvesk5"));
        throw Exit{kExitNormal};
      case kKeys:
        once(keys_given);
        req.keys = opt.value;
        break;
      case kConfig:
        once(config_given);
        req.config = opt.value;
        break;
      case kOutput:
        once(output_given);
        req.output = opt.value;
        break;
      case kForce:
        req.force = true;
        break;
      case kQuiet:
        req.quiet = true;
        break;
      case kThreads:
        if (!parse_count(opt.value, 1, 1024, req.threads)) {
          rep.usage("option '" + opt.written + "' needs a number of threads from 1 to 1024");
        }
        break;
      case kProgress:
        req.progress = true;
        break;
      case kNoSync:
        req.sync = false;
        break;
      default:
        take_trust_option(rep, opt, req);
        break;
    }
  }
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
    rep.usage("unknown command '" + command + "': encode, decode, check or info");
  }
  check_trust_request(rep, req);
  if (req.MODE == 'I') {
    if (keys_given || config_given) rep.usage("info needs no keys and no configuration");
    return req;
  }
  if (req.MODE == 'C' && output_given) rep.usage("check writes no file: drop -o");
  if (req.MODE == 'C') args.operands.resize(1);
  if (args.operands.size() > 2) rep.usage("one INPUT at most, not also '" + args.operands[2] + "'");
  if (args.operands.size() == 2) req.input = args.operands[1];
  if (!keys_given) rep.usage("missing -k KEYFILE: the keys come from a key file");
  if (req.keys == "-") rep.usage("the keys cannot come from standard input; name a key file");
  if (req.config == "-") rep.usage("the configuration cannot come from standard input");
  return req;
}

using marvesk5::Code;

void take_config(Reporter& rep, const Request& req, marvesk5::Settings& settings) {
  const marvesk5::Error e = marvesk5::read_settings(req.config, settings);
  if (e.ok()) return;
  const std::string setup_hint = "run 'mvsetup5' to write one, or name one with -c CONFIG";
  if (e.code == Code::kSettingsOpen) {
    if (req.config.empty() && e.detail == ENOENT) {
      rep.fail(kExitStop, "no configuration file CONFIG.MV5 in this folder", setup_hint);
    }
    rep.fail(kExitStop, "cannot open configuration " + quoted(e.file) + ": " + e.reason,
             setup_hint);
  }
  if (e.code == Code::kSettingsTooLarge) {
    rep.fail(kExitStop,
             "configuration " + quoted(e.file) +
                 " is larger than 1 MiB: a configuration is ten short lines",
             "name the configuration file with -c CONFIG");
  }
  const std::string check_hint = "run 'mvsetup5 --check " + e.file + "' to see every line";
  if (e.code == Code::kSettingsRead) {
    rep.fail(
        kExitError,
        "configuration " + quoted(e.file) + " line " + std::to_string(e.line) + ": " + e.reason,
        check_hint);
  }
  if (e.code == Code::kSettingsInvalid) {
    for (const marvesk5::Problem& p : e.problems) {
      rep.error("configuration " + quoted(e.file) + " line " + std::to_string(p.line) + ": " +
                p.text);
    }
    rep.hint(check_hint);
    throw Exit{kExitStop};
  }
  rep.fail(kExitError, e.message);
}

void take_keys(Reporter& rep, const Request& req, marvesk5::Keys& keys) {
  const marvesk5::Error e = marvesk5::read_keys(req.keys, keys);
  switch (e.code) {
    case Code::kOk:
      break;
    case Code::kKeysOpen:
      rep.fail(kExitStop, "cannot open key file " + quoted(req.keys) + ": " + e.reason);
    case Code::kKeysTooLarge:
      rep.fail(kExitStop,
               "key file " + quoted(req.keys) +
                   " is larger than 1 MiB: a key file holds at most 999 short lines",
               "'mvsetup5 --new-keys FILE' writes a key file of good keys");
    case Code::kTooManyKeys:
      rep.fail(kExitStop, "key file " + quoted(req.keys) + ": " + run::too_many_keys_text());
    case Code::kKeysRead:
      rep.fail(kExitError,
               "key file " + quoted(req.keys) + " line " + std::to_string(e.line) + ": " + e.reason,
               "a key stands right-aligned in columns 1-10; blanks count as zeros");
    default:
      rep.fail(kExitError, e.message);
  }
  if (keys.check().code == Code::kTooFewKeys) {
    rep.fail(kExitStop, "key file " + quoted(req.keys) + ": " + run::too_few_keys_text(keys.size()),
             "'mvsetup5 --new-keys FILE' writes a key file of good keys");
  }
}

std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    out += (u < 32 || u == 127) ? '?' : c;
  }
  return out;
}

// The refusals and failures of the run, in the order the run meets them.
[[noreturn]] void fail_run(Reporter& rep, const Request& req, const marvesk5::Error& e) {
  const std::string shown_out = shown_output(req.output);
  const std::string shown_in = the_input(req.input);
  const std::string output = the_output(req.output);
  const char* hint = "name another output file; the files read are never written over";
  switch (e.code) {
    case Code::kInputOpen:
      rep.fail(kExitStop, "cannot open the input " + shown_input(req.input) + ": " + e.reason);
    case Code::kInputClosed:
      rep.fail(kExitError, "cannot read standard input: it is closed",
               "name the INPUT file, or give the program a standard input");
    case Code::kOutputClosed:
      rep.fail(kExitError, "cannot write standard output: it is closed",
               "name the output file with -o OUTPUT");
    case Code::kOutputIsInput:
      rep.fail(kExitStop, output + " is the input file", hint);
    case Code::kOutputIsKeyFile:
      rep.fail(kExitStop, output + " is the key file", hint);
    case Code::kOutputIsSettings:
      rep.fail(kExitStop, output + " is the configuration file", hint);
    case Code::kOutputExists:
      rep.fail(kExitStop, output + " exists", "use -f to replace it");
    case Code::kOutputSticky:
      rep.fail(kExitStop,
               "cannot replace " + output +
                   ": in a folder with the sticky bit only the owner of the file or of the "
                   "folder may replace it",
               "name another output file");
    case Code::kOutputAppeared:
      rep.fail(kExitStop, output + " appeared during the run and was left as it is",
               req.force ? "only a regular file is replaced" : "run again with -f to replace it");
    case Code::kHeaderMissing:
      rep.fail(kExitError, shown_in + " is empty: a coded file begins with its header line");
    case Code::kHeaderRead:
      rep.fail(kExitError, shown_in + " line 1: " + e.reason,
               "the header line carries the hash count in columns 33-35");
    case Code::kOtherVersion:
      rep.fail(kExitStop,
               shown_in + " is not a coded file of this kind: its version is '" +
                   printable(e.version) + "', not '" + std::string(VERSION) + "'",
               "decode only coded files that marvesk5 wrote with a header line");
    case Code::kOtherHash:
      rep.fail(kExitStop,
               "the keys do not match " + shown_in + ": its hash count is " +
                   std::to_string(e.header_hash) + ", the keys give " + std::to_string(e.keys_hash),
               "decode with the key file it was encoded with, its keys in the same order");
    case Code::kHashTooWide:
      rep.fail(kExitStop,
               "the hash count " + std::to_string(e.keys_hash) +
                   " of the keys does not fit the 3 columns of the header",
               "use positive keys, or set line 6 of the configuration to N");
    case Code::kOutputOpen:
      rep.fail(
          kExitStop,
          "cannot open the output " + shown_out + ": " +
              output_failure_text(
                  req.output, e.detail_kind == marvesk5::Detail::kSystem ? e.detail : 0, e.reason));
    case Code::kWriteFailed:
      rep.fail(kExitError, "cannot write " + shown_out + ": " + e.reason);
    case Code::kInputShrank:
      rep.fail(kExitError,
               "cannot read " + shown_input(req.input) + ": it became shorter while it was read",
               "the input was changed during the run; run again once nothing writes it");
    case Code::kReadFailed:
      rep.fail(kExitError, "cannot read " + shown_input(req.input) + ": " + e.reason);
    case Code::kDamagedLine:
      rep.fail(kExitError, shown_in + " line " + std::to_string(e.line) + ": " + e.reason,
               "a coded line begins with its count of characters, right-aligned in columns 1-3");
    default:
      rep.fail(kExitError, e.message);
  }
}

// A reader that closed the pipe of standard output wants no more: end as a pipeline expects,
// by SIGPIPE, without a message.
void end_on_broken_pipe(int err) {
  if (err != EPIPE) return;
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
}

void end_on_broken_pipe(const Request& req, const marvesk5::Error& e) {
  if (e.code == Code::kWriteFailed && e.detail_kind == marvesk5::Detail::kSystem &&
      req.output == "-") {
    end_on_broken_pipe(e.detail);
  }
}

// Standard output for the reports of check and info; a failed write ends the run.
void put_out(Reporter& rep, std::string_view text) {
  if (write_all(STDOUT_FILENO, text)) return;
  const int err = errno;
  end_on_broken_pipe(err);
  rep.fail(kExitError, std::string("cannot write standard output: ") + std::strerror(err));
}

// The key file's lines read otherwise than they look, keys of 0 and repeats; the keys of the run
// are those take_keys read. The keys that the generators reset are the notices' to tell when it
// happens (and mvsetup5 --check-keys tells them beforehand).
void warn_keys(Reporter& rep, const Request& req, const marvesk5::Settings& settings) {
  marvesk5::Keys again;
  std::vector<marvesk5::KeyWarning> warnings;
  if (!marvesk5::read_keys(req.keys, again, settings, warnings).ok()) return;
  for (const marvesk5::KeyWarning& w : warnings) {
    if (w.kind == marvesk5::KeyWarningKind::kReset) continue;
    rep.warning("key file " + quoted(req.keys) + " " + w.text);
  }
}

// What encoding loses and what decoding doubts, as warnings at the end of the run.
void take_findings(Reporter& rep, marvesk5::Options& options) {
  options.losses = [&rep](const marvesk5::Loss& l) {
    rep.warning(l.text);
    if (l.kind == marvesk5::LossKind::kLoneLf) {
      rep.hint("decode with --eol lf to get the LF line ends back");
    }
  };
  options.doubts = [&rep](const marvesk5::Error& e) {
    rep.warning(e.message);
    if (e.code == marvesk5::Code::kDamaged) rep.hint("'marvesk5 info FILE' shows every problem");
  };
}

[[noreturn]] void fail_strict(Reporter& rep, const Request& req, const marvesk5::Error& e) {
  const std::string kept = req.output == "-" ? "what was written to standard output stays"
                                             : the_output(req.output) + " was left as it was";
  if (e.code == Code::kPlainLoss) {
    rep.fail(kExitStop,
             "--strict: " + the_input(req.input) + " has lines that will not come back as they are",
             kept + "; without --strict it is encoded all the same");
  }
  rep.fail(kExitStop, "--strict: " + e.message,
           kept + "; without --strict it is decoded all the same");
}

int run_info(Reporter& rep, const Request& req) {
  marvesk5::Options options;
  options.dash_is_standard = true;
  int status = kExitNormal;
  for (const std::string& file : req.files) {
    marvesk5::Inspection ins;
    const marvesk5::Error e = marvesk5::inspect_file(file, ins, options);
    if (!e.ok()) {
      rep.error(e.code == Code::kInputOpen ? "cannot open " + shown_input(file) + ": " + e.reason
                                           : "cannot read " + shown_input(file) + ": " + e.reason);
      status = kExitError;
      continue;
    }
    put_out(rep, req.json ? ins.json + "\n" : req.verbose ? ins.report : ins.summary + "\n");
    if (ins.problem_count != 0 && status == kExitNormal) status = kExitStop;
  }
  return status;
}

int run_check(Reporter& rep, const Request& req) {
  marvesk5::Settings settings;
  marvesk5::Keys keys;
  take_config(rep, req, settings);
  take_keys(rep, req, keys);
  warn_keys(rep, req, settings);
  marvesk5::Options options;
  options.dash_is_standard = true;
  options.threads = req.threads;
  options.quiet = true;
  int status = kExitNormal;
  for (const std::string& file : req.files) {
    marvesk5::Check check;
    const marvesk5::Error e = marvesk5::check_file(file, settings, keys, check, options);
    if (!e.ok()) {
      rep.error(e.code == Code::kInputOpen    ? "cannot open " + shown_input(file) + ": " + e.reason
                : e.code == Code::kReadFailed ? "cannot read " + shown_input(file) + ": " + e.reason
                                              : e.message);
      status = kExitError;
      continue;
    }
    put_out(rep, quoted(file) + ": " + check.text + "\n");
    if (check.verdict != marvesk5::Verdict::kOk && status == kExitNormal) status = kExitStop;
  }
  return status;
}

void run_batch(Reporter& rep, const Request& req) {
  marvesk5::Settings settings;
  marvesk5::Keys keys;
  take_config(rep, req, settings);
  take_keys(rep, req, keys);

  marvesk5::Options options;
  options.threads = req.threads;
  options.force = req.force;
  options.quiet = req.quiet;
  options.dash_is_standard = true;
  options.sync = req.sync;
  options.warnings = [&](const std::string& text) { rep.notice(text); };
  if (!req.quiet) take_findings(rep, options);
  options.strict = req.strict;
  options.eol = req.eol;
  ReporterNotices notices(rep, req.quiet);
  options.notices = [&](const marvesk5::Notice& n) {
    notices.notice(static_cast<cipher::Notice>(n.kind), static_cast<std::int16_t>(n.position),
                   static_cast<std::int16_t>(n.key_count));
  };
  std::unique_ptr<Progress> progress;
  if (req.progress && isatty(STDERR_FILENO)) {
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
      if (!progress) {
        progress = std::make_unique<Progress>(rep, total);
      } else {
        progress->update(done);
      }
    };
  }

  const marvesk5::Error e =
      req.MODE == 'E' ? marvesk5::encode_file(req.input, req.output, settings, keys, options)
                      : marvesk5::decode_file(req.input, req.output, settings, keys, options);
  if (progress) progress->finish();
  // Told where the keys can be what went wrong, or at the end of a run that went through.
  const bool keys_matter = e.ok() || e.code == Code::kOtherHash || e.code == Code::kNoise;
  if (!req.quiet && keys_matter) warn_keys(rep, req, settings);
  if (e.code == Code::kPlainLoss || e.code == Code::kNoise || e.code == Code::kDamaged) {
    fail_strict(rep, req, e);
  }
  if (!e.ok()) end_on_broken_pipe(req, e);
  if (!e.ok()) fail_run(rep, req, e);
}

}  // namespace

int batch_main(int argc, const char* const* argv) {
  Reporter rep("marvesk5");
  try {
    Request req = parse(rep, argc, argv);
    marvesk5::install_signal_cleanup();
    if (req.MODE == 'I') return run_info(rep, req);
    if (req.MODE == 'C') return run_check(rep, req);
    run_batch(rep, req);
    return kExitNormal;
  } catch (const Exit& e) {
    return e.status;
  }
}

}  // namespace mv5::front
