#include "front/marvesk5/repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "format.h"
#include "front/common/messages.h"
#include "front/common/options.h"
#include "marvesk5/marvesk5.h"

namespace mv5::front {

namespace {

enum Option : int { kKeys, kConfig, kOutput, kStdout, kForce, kMark, kReportJson, kQuiet, kHelp };

constexpr OptionSpec kOptions[] = {
    {kKeys, 'k', "keys", true},
    {kConfig, 'c', "config", true},
    {kOutput, 'o', "output", true},
    {kStdout, 0, "stdout", false},
    {kForce, 'f', "force", false},
    {kMark, 0, "mark", true},
    {kReportJson, 0, "report-json", true},
    {kQuiet, 'q', "quiet", false},
    {kHelp, 'h', "help", false},
};

constexpr std::string_view kHelpText =
    "Usage: marvesk5 repair -k KEYFILE [-c CONFIG] [OPTION]... FILE.mv5\n"
    "Decode a coded FILE whose lines were lost, added or duplicated inside it: where\n"
    "the text turns to noise, put the decoder back in step by the try after which\n"
    "the lines are text again (a line of each length lost, a line added), and mark\n"
    "each gap with one line. The report goes to standard error. The FILE read is\n"
    "never replaced. With FILE -, read standard input.\n"
    "\n"
    "  -k, --keys=KEYFILE     the keys of the file (required)\n"
    "  -c, --config=CONFIG    its settings, found as decode finds them\n"
    "  -o, --output=OUTPUT    write the text to OUTPUT (default: FILE without .mv5)\n"
    "      --stdout           write the text to standard output\n"
    "  -f, --force            replace an OUTPUT that exists\n"
    "      --mark=TEXT        the line that marks a gap (%N: the lines lost there)\n"
    "                           instead of '~~~~ marvesk5 repair: %N line(s) lost here ~~~~'\n"
    "      --report-json=FILE also write the report to FILE as JSON\n"
    "  -q, --quiet            no report on standard error\n"
    "  -h, --help             display this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the file needed nothing: it decodes whole\n"
    "  1   a refusal (the keys do not match the header, an OUTPUT that exists)\n"
    "  2   a file cannot be read or written\n"
    "  3   repaired at every place where the text turned to noise\n"
    "  4   repaired in part: a place could not be mended (its gap is marked and the\n"
    "      rest written as it decodes)\n"
    "  64  the command line cannot be used\n";

constexpr int kExitRepaired = 3;
constexpr int kExitInPart = 4;

struct RepairRequest {
  std::string keys;
  std::string config;
  std::string output;
  std::string json;
  std::string file;
  bool to_stdout = false;
  bool force = false;
  bool quiet = false;
  marvesk5::RepairOptions repair;
};

RepairRequest parse(Reporter& rep, int argc, const char* const* argv) {
  ParsedArgs args = parse_options(argc, argv, kOptions);
  if (!args.error.empty()) rep.usage(args.error);
  RepairRequest req;
  for (const ParsedOption& opt : args.options) {
    auto file = [&](std::string& into) { take_file_once(rep, opt, into); };
    switch (opt.id) {
      case kHelp:
        put_standard_output(rep, kHelpText);
        throw Exit{kExitNormal};
      case kKeys:
        file(req.keys);
        break;
      case kConfig:
        file(req.config);
        break;
      case kOutput:
        file(req.output);
        break;
      case kReportJson:
        file(req.json);
        break;
      case kStdout:
        req.to_stdout = true;
        break;
      case kForce:
        req.force = true;
        break;
      case kQuiet:
        req.quiet = true;
        break;
      case kMark:
        if (opt.value.find_first_of("\r\n") != std::string::npos) {
          rep.usage("option '--mark' needs a text of one line");
        }
        req.repair.mark = opt.value;
        break;
      default:
        break;
    }
  }
  if (req.keys.empty()) rep.usage("missing -k KEYFILE: the keys come from a key file");
  if (args.operands.size() < 2) rep.usage("missing FILE: name the coded file to repair");
  if (args.operands.size() > 2) rep.usage("repair takes one FILE");
  req.file = args.operands[1];
  if (req.to_stdout && !req.output.empty()) rep.usage("give -o OUTPUT or --stdout, not both");
  if (req.to_stdout || req.output == "-") {
    req.output = "-";
  } else if (req.output.empty()) {
    if (req.file == "-") {
      req.output = "-";
    } else if (req.file.size() > 4 && req.file.compare(req.file.size() - 4, 4, ".mv5") == 0) {
      req.output = req.file.substr(0, req.file.size() - 4);
    } else {
      rep.usage("'" + req.file + "' does not end in .mv5: name the output with -o OUTPUT");
    }
  }
  return req;
}

bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void take_settings(Reporter& rep, RepairRequest& req, marvesk5::Settings& settings) {
  if (req.config.empty()) {
    if (const char* env = std::getenv("MARVESK5_CONFIG"); env != nullptr && *env != '\0') {
      req.config = env;
    } else if (!is_file(marvesk5::find_settings_file("."))) {
      if (const std::string own = marvesk5::user_settings_file(); !own.empty() && is_file(own)) {
        req.config = own;
      }
    }
  }
  const marvesk5::Error e = marvesk5::read_settings(req.config, settings);
  if (!e.ok()) {
    rep.fail(e.code == marvesk5::Code::kSettingsRead ? kExitError : kExitStop, e.message,
             "name the configuration file with -c CONFIG");
  }
}

}  // namespace

bool is_repair_command(int argc, const char* const* argv) {
  const ParsedArgs args = parse_options(argc, argv, kOptions);
  return !args.operands.empty() && args.operands[0] == "repair";
}

int repair_main(int argc, const char* const* argv) {
  Reporter rep("marvesk5");
  try {
    RepairRequest req = parse(rep, argc, argv);
    marvesk5::install_signal_cleanup();
    marvesk5::Settings settings;
    take_settings(rep, req, settings);
    marvesk5::Keys keys;
    if (const marvesk5::Error e = marvesk5::read_keys(req.keys, keys); !e.ok()) {
      rep.fail(e.code == marvesk5::Code::kKeysRead ? kExitError : kExitStop, e.message);
    }
    if (const marvesk5::Error e = keys.check(); !e.ok()) rep.fail(kExitStop, e.message);
    // A report that would be refused is refused before anything is written.
    if (struct stat st; !req.json.empty() && !req.force && ::lstat(req.json.c_str(), &st) == 0 &&
                        S_ISREG(st.st_mode)) {
      rep.fail(kExitStop, quoted(req.json) + " exists", "use -f to replace it");
    }
    marvesk5::Options options;
    options.force = req.force;
    options.dash_is_standard = true;
    options.quiet = true;
    marvesk5::Repair found;
    const marvesk5::Error e =
        marvesk5::repair_file(req.file, req.output, settings, keys, found, options, req.repair);
    if (!e.ok()) {
      const bool error =
          e.code == marvesk5::Code::kReadFailed || e.code == marvesk5::Code::kWriteFailed ||
          e.code == marvesk5::Code::kHeaderMissing || e.code == marvesk5::Code::kHeaderRead;
      if (e.code == marvesk5::Code::kOutputExists) {
        rep.fail(kExitStop, e.message, "use -f to replace it");
      }
      rep.fail(error ? kExitError : kExitStop, e.message);
    }
    if (!req.quiet) {
      std::string_view report = found.report;
      while (!report.empty()) {
        const std::size_t end = report.find('\n');
        rep.notice(report.substr(0, end));
        report.remove_prefix(end == std::string_view::npos ? report.size() : end + 1);
      }
    }
    if (!req.json.empty()) {
      if (const marvesk5::Error r = marvesk5::write_repair_report(req.json, found, req.force);
          !r.ok()) {
        if (r.code == marvesk5::Code::kOutputExists) {
          rep.fail(kExitStop, r.message, "use -f to replace it");
        }
        rep.fail(kExitError, r.message);
      }
    }
    if (!found.needed) return kExitNormal;
    return found.complete ? kExitRepaired : kExitInPart;
  } catch (const Exit& e) {
    return e.status;
  }
}

}  // namespace mv5::front
