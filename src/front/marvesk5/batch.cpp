#include "front/marvesk5/batch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "files/coded_file.h"
#include "format.h"
#include "front/common/messages.h"
#include "front/common/options.h"
#include "front/common/progress.h"
#include "front/common/sources.h"
#include "recio/safe_file.h"
#include "run/context.h"
#include "run/records.h"
#include "run/start.h"

namespace mv5::front {

namespace {

using recio::IoResult;

enum Option : int { kKeys, kConfig, kOutput, kForce, kQuiet, kProgress, kHelp, kVersion, kThreads };

constexpr OptionSpec kOptions[] = {
    {kKeys, 'k', "keys", true},      {kConfig, 'c', "config", true},
    {kOutput, 'o', "output", true},  {kForce, 'f', "force", false},
    {kQuiet, 'q', "quiet", false},   {kProgress, 0, "progress", false},
    {kThreads, 0, "threads", true},  {kHelp, 0, "help", false},
    {kVersion, 0, "version", false},
};

constexpr std::string_view kHelpText =
    "Usage: marvesk5\n"
    "  or:  marvesk5 encode -k KEYFILE [OPTION]... [INPUT]\n"
    "  or:  marvesk5 decode -k KEYFILE [OPTION]... [INPUT]\n"
    "Encode a plain text file into a MARVESK5 coded file, or decode a coded file back\n"
    "into plain text, under the keys of KEYFILE and the settings of CONFIG.MV5.\n"
    "With no arguments, run the classic interactive dialogue.\n"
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
    "  -q, --quiet            do not show the generators' notices\n"
    "      --progress         show a progress bar when standard error is a terminal\n"
    "      --threads=N        work the keystream in N threads (default: one per core;\n"
    "                           small inputs always take one); the output is the same\n"
    "      --help             display this help and exit\n"
    "      --version          output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the file was encoded or decoded\n"
    "  1   refused: a missing or unusable configuration, a coded file of another\n"
    "      kind, keys that do not match, too few or too many keys, a file that\n"
    "      cannot be opened, an OUTPUT that exists or is one of the files read\n"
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
  int threads = 0;  // 0: one per core
};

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
      default:
        break;
    }
  }
  if (args.operands.empty()) rep.usage("missing command: encode or decode");
  const std::string& command = args.operands[0];
  if (command == "encode") {
    req.MODE = 'E';
  } else if (command == "decode") {
    req.MODE = 'D';
  } else {
    rep.usage("unknown command '" + command + "': encode or decode");
  }
  if (args.operands.size() > 2) rep.usage("one INPUT at most, not also '" + args.operands[2] + "'");
  if (args.operands.size() == 2) req.input = args.operands[1];
  if (!keys_given) rep.usage("missing -k KEYFILE: the keys come from a key file");
  if (req.keys == "-") rep.usage("the keys cannot come from standard input; name a key file");
  if (req.config == "-") rep.usage("the configuration cannot come from standard input");
  return req;
}

std::string system_text(int err) { return failure_text(IoResult::System(err)); }

void take_config(Reporter& rep, const Request& req, run::RunContext& ctx, recio::FileId& id) {
  ConfigFile conf;
  load_config(req.config, conf);
  const std::string setup_hint = "run 'mvsetup5' to write one, or name one with -c CONFIG";
  if (!conf.opened()) {
    if (req.config.empty() && conf.open_error == ENOENT) {
      rep.fail(kExitStop, "no configuration file CONFIG.MV5 in this folder", setup_hint);
    }
    rep.fail(kExitStop,
             "cannot open configuration " + quoted(conf.path) + ": " + system_text(conf.open_error),
             setup_hint);
  }
  if (conf.too_large) {
    rep.fail(kExitStop,
             "configuration " + quoted(conf.path) +
                 " is larger than 1 MiB: a configuration is ten short lines",
             "name the configuration file with -c CONFIG");
  }
  const std::string check_hint = "run 'mvsetup5 --check " + conf.path + "' to see every line";
  if (!conf.read.io.ok()) {
    rep.fail(kExitError,
             "configuration " + quoted(conf.path) + " line " + std::to_string(conf.read.line) +
                 ": " + failure_text(conf.read.io),
             check_hint);
  }
  if (!conf.problems.empty()) {
    for (const run::ConfigProblem& p : conf.problems) {
      rep.error("configuration " + quoted(conf.path) + " line " + std::to_string(p.line) + ": " +
                p.text);
    }
    rep.hint(check_hint);
    throw Exit{kExitStop};
  }
  ctx.cfg = conf.cfg;
  id = conf.id;
}

void take_keys(Reporter& rep, const Request& req, run::RunContext& ctx, recio::FileId& id) {
  KeyFile keys;
  load_keys(req.keys, ctx.bank, keys);
  if (!keys.opened()) {
    rep.fail(kExitStop,
             "cannot open key file " + quoted(keys.path) + ": " + system_text(keys.open_error));
  }
  if (keys.too_large) {
    rep.fail(kExitStop,
             "key file " + quoted(keys.path) +
                 " is larger than 1 MiB: a key file holds at most 999 short lines",
             "'mvsetup5 --new-keys FILE' writes a key file of good keys");
  }
  if (keys.read.too_many) {
    rep.fail(kExitStop, "key file " + quoted(keys.path) + ": " + run::too_many_keys_text());
  }
  if (!keys.read.io.ok()) {
    rep.fail(kExitError,
             "key file " + quoted(keys.path) + " line " + std::to_string(keys.read.line) + ": " +
                 failure_text(keys.read.io),
             "a key stands right-aligned in columns 1-10; blanks count as zeros");
  }
  if (ctx.bank.NSIZE < kMinDrawKeys) {
    rep.fail(kExitStop,
             "key file " + quoted(keys.path) + ": " + run::too_few_keys_text(ctx.bank.NSIZE),
             "'mvsetup5 --new-keys FILE' writes a key file of good keys");
  }
  id = keys.id;
}

void check_output(Reporter& rep, const Request& req, const recio::FileId& input,
                  const recio::FileId& keys, const recio::FileId& config) {
  const std::string shown = the_output(req.output);
  const char* hint = "name another output file; the files read are never written over";
  switch (recio::refuse_output(req.output, {input, keys, config}, req.force)) {
    case recio::OutputRefusal::kNone:
      return;
    case recio::OutputRefusal::kIsInput:
      rep.fail(kExitStop, shown + " is the input file", hint);
    case recio::OutputRefusal::kIsKeyFile:
      rep.fail(kExitStop, shown + " is the key file", hint);
    case recio::OutputRefusal::kIsConfig:
      rep.fail(kExitStop, shown + " is the configuration file", hint);
    case recio::OutputRefusal::kExists:
      rep.fail(kExitStop, shown + " exists", "use -f to replace it");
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

void test_header(Reporter& rep, const Request& req, const run::RunStart& start,
                 recio::FileUnit& in) {
  const std::string shown = the_input(req.input);
  char VERIN[21];
  std::int32_t HASHIN = 0;
  IoResult r = files::read_header(in, VERIN, HASHIN);
  if (r.at_end()) {
    rep.fail(kExitError, shown + " is empty: a coded file begins with its header line");
  }
  if (!r.ok()) {
    rep.fail(kExitError, shown + " line 1: " + failure_text(r),
             "the header line carries the hash count in columns 33-35");
  }
  switch (start.verdict(VERIN, HASHIN)) {
    case files::HeaderVerdict::kOk:
      return;
    case files::HeaderVerdict::kOtherVersion:
      rep.fail(kExitStop,
               shown + " is not a coded file of this kind: its version is '" +
                   printable(std::string_view(VERIN, 21)) + "', not '" + std::string(VERSION) + "'",
               "decode only coded files that marvesk5 wrote with a header line");
    case files::HeaderVerdict::kOtherHash:
      rep.fail(kExitStop,
               "the keys do not match " + shown + ": its hash count is " + std::to_string(HASHIN) +
                   ", the keys give " + std::to_string(start.NHASH),
               "decode with the key file it was encoded with, its keys in the same order");
  }
}

// Standard output on a terminal shows each record at once.
class FlushEachRecord final : public recio::RecordSink {
 public:
  explicit FlushEachRecord(recio::FileUnit& unit) : unit_(unit) {}
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    IoResult r = unit_.put_record(record);
    return r.ok() ? unit_.flush() : r;
  }

 private:
  recio::FileUnit& unit_;
};

void run_batch(Reporter& rep, const Request& req) {
  auto ctx = std::make_unique<run::RunContext>();
  ctx->MODE = req.MODE;
  recio::FileId config_id, keys_id;
  take_config(rep, req, *ctx, config_id);
  take_keys(rep, req, *ctx, keys_id);
  const run::RunStart start = run::start_run(*ctx);

  recio::FileUnit in;
  if (IoResult r = in.connect_input(req.input); !r.ok()) {
    rep.fail(kExitStop, "cannot open the input " + shown_input(req.input) + ": " + failure_text(r));
  }
  if (req.input == "-" && recio::standard_descriptor_closed(STDIN_FILENO)) {
    rep.fail(kExitError, "cannot read standard input: it is closed",
             "name the INPUT file, or give the program a standard input");
  }
  if (req.output == "-" && recio::standard_descriptor_closed(STDOUT_FILENO)) {
    rep.fail(kExitError, "cannot write standard output: it is closed",
             "name the output file with -o OUTPUT");
  }
  check_output(rep, req, in.id(), keys_id, config_id);

  if (start.reads_header) test_header(rep, req, start, in);
  if (!start.hash_fits) {
    rep.fail(kExitStop,
             "the hash count " + std::to_string(start.NHASH) +
                 " of the keys does not fit the 3 columns of the header",
             "use positive keys, or set line 6 of the configuration to N");
  }

  recio::FileUnit out;
  const std::string shown_out = shown_output(req.output);
  if (IoResult r = out.connect_output(req.output); !r.ok()) {
    rep.fail(kExitStop,
             "cannot open the output " + shown_out + ": " + output_failure_text(req.output, r));
  }
  if (start.writes_header) {
    IoResult r = files::write_header(out, start.NHASH);
    if (!r.ok()) rep.fail(kExitError, "cannot write " + shown_out + ": " + failure_text(r));
  }

  FlushEachRecord flushing(out);
  recio::RecordSink& sink =
      req.output == "-" && isatty(STDOUT_FILENO) ? static_cast<recio::RecordSink&>(flushing) : out;
  std::unique_ptr<Progress> progress;
  std::unique_ptr<ProgressSource> watched;
  const std::int64_t size = in.input_size();
  if (req.progress && isatty(STDERR_FILENO) && size >= 0) {
    progress = std::make_unique<Progress>(rep, static_cast<std::uint64_t>(size));
    watched = std::make_unique<ProgressSource>(in, *progress);
  }
  recio::RecordSource& source = watched ? static_cast<recio::RecordSource&>(*watched) : in;

  ReporterNotices notices(rep, req.quiet);
  run::LoopOptions loop_options;
  loop_options.threads = req.threads;
  loop_options.input_size = size;
  run::LoopResult loop = run::record_loop(*ctx, source, sink, nullptr, notices, loop_options);
  if (progress) progress->finish();
  if (!loop.io.ok()) {
    if (loop.on_output)
      rep.fail(kExitError, "cannot write " + shown_out + ": " + failure_text(loop.io));
    const std::string shown_in = shown_input(req.input);
    if (in.shrank()) {
      rep.fail(kExitError, "cannot read " + shown_in + ": it became shorter while it was read",
               "the input was changed during the run; run again once nothing writes it");
    }
    if (loop.io.category != recio::Category::kDataFormat) {
      rep.fail(kExitError, "cannot read " + shown_in + ": " + failure_text(loop.io));
    }
    rep.fail(kExitError,
             the_input(req.input) + " line " + std::to_string(in.line_number()) + ": " +
                 failure_text(loop.io),
             "a coded line begins with its count of characters, right-aligned in columns 1-3");
  }
  if (IoResult r = out.finish(); !r.ok()) {
    rep.fail(kExitError, "cannot write " + shown_out + ": " + failure_text(r));
  }
  ctx->bank.wipe();
}

}  // namespace

int batch_main(int argc, const char* const* argv) {
  Reporter rep("marvesk5");
  try {
    Request req = parse(rep, argc, argv);
    recio::install_cleanup_handlers();
    run_batch(rep, req);
    return kExitNormal;
  } catch (const Exit& e) {
    return e.status;
  }
}

}  // namespace mv5::front
