#include "front/marvesk5/recover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "format.h"
#include "front/common/messages.h"
#include "front/common/options.h"
#include "marvesk5/marvesk5.h"

namespace mv5::front {

namespace {

enum Option : int {
  kKeys,
  kOutput,
  kForce,
  kKeyOrder,
  kKeysOut,
  kIgnoreHash,
  kThreads,
  kQuiet,
  kProgress,
  kNoProgress,
  kVerbose,
  kHelp
};

constexpr OptionSpec kOptions[] = {
    {kKeys, 'k', "keys", true},        {kOutput, 'o', "output", true},
    {kForce, 'f', "force", false},     {kKeyOrder, 0, "key-order", false},
    {kKeysOut, 0, "keys-out", true},   {kIgnoreHash, 0, "ignore-hash", false},
    {kThreads, 0, "threads", true},    {kQuiet, 'q', "quiet", false},
    {kProgress, 0, "progress", false}, {kNoProgress, 0, "no-progress", false},
    {kVerbose, 'v', "verbose", false}, {kHelp, 'h', "help", false},
};

constexpr std::string_view kHelpText =
    "Usage: marvesk5 recover -k KEYFILE [OPTION]... FILE...\n"
    "Find the settings under which the coded FILEs decode to text, when their\n"
    "CONFIG.MV5 is lost, and write them as the configuration file they make:\n"
    "to standard output, or to CONFIG with -o. What the files cannot tell (a\n"
    "reshuffle interval longer than every run of lines of one length) is shown as an\n"
    "interval, and a value inside it is written. Several FILEs: the settings that\n"
    "decode all of them.\n"
    "\n"
    "  -k, --keys=KEYFILE     the keys of the files (required)\n"
    "  -o, --output=CONFIG    write the configuration found to CONFIG, never over a\n"
    "                           file that exists unless -f\n"
    "  -f, --force            replace a CONFIG or a --keys-out FILE that exists\n"
    "      --key-order        also find the order of the keys\n"
    "      --keys-out=FILE    with --key-order: write the keys in the order found to\n"
    "                           FILE, readable by you alone (mode 0600)\n"
    "      --ignore-hash      search even though a header's hash count is not the\n"
    "                           keys'\n"
    "      --threads=N        search in N threads (default, or 0: one per core)\n"
    "  -q, --quiet            show no progress and no notices, only what went wrong\n"
    "      --progress         show a progress bar on a terminal at once (by default it\n"
    "                           is shown there once the search has taken a second)\n"
    "      --no-progress      show none\n"
    "  -v, --verbose          list the tries that came closest, with their scores\n"
    "  -h, --help             display this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0   one answer: the settings found, or several that decode the files alike\n"
    "  1   no settings decode the files to text, settings that decode them\n"
    "      differently cannot be told apart (they are listed), or the header's hash\n"
    "      count is not that of the keys\n"
    "  2   a file cannot be read, or an output cannot be written\n"
    "  64  the command line cannot be used\n"
    "  130 interrupted: what was found so far is shown, and no file is written\n";

struct RecoverRequest {
  std::string keys;
  std::string output;
  std::string keys_out;
  bool force = false;
  bool key_order = false;
  bool ignore_hash = false;
  bool quiet = false;
  int progress = -1;  // -1: on a terminal
  int verbose = 0;
  int threads = 0;
  std::vector<std::string> files;
};

RecoverRequest parse(Reporter& rep, int argc, const char* const* argv) {
  ParsedArgs args = parse_options(argc, argv, kOptions);
  if (!args.error.empty()) rep.usage(args.error);
  RecoverRequest req;
  for (const ParsedOption& opt : args.options) {
    auto file = [&](std::string& into) { take_file_once(rep, opt, into); };
    switch (opt.id) {
      case kHelp:
        put_standard_output(rep, kHelpText);
        throw Exit{kExitNormal};
      case kKeys:
        file(req.keys);
        break;
      case kOutput:
        file(req.output);
        break;
      case kKeysOut:
        file(req.keys_out);
        break;
      case kForce:
        req.force = true;
        break;
      case kKeyOrder:
        req.key_order = true;
        break;
      case kIgnoreHash:
        req.ignore_hash = true;
        break;
      case kQuiet:
        req.quiet = true;
        break;
      case kProgress:
        req.progress = 1;
        break;
      case kNoProgress:
        req.progress = 0;
        break;
      case kVerbose:
        ++req.verbose;
        break;
      case kThreads:
        take_threads(rep, opt, req.threads);
        break;
      default:
        break;
    }
  }
  // The first operand is the command itself.
  req.files.assign(args.operands.begin() + 1, args.operands.end());
  if (req.keys.empty()) rep.usage("missing -k KEYFILE: the keys come from a key file");
  if (req.files.empty()) rep.usage("missing FILE: name the coded files whose settings are lost");
  if (!req.keys_out.empty() && !req.key_order)
    rep.usage("option '--keys-out' goes with '--key-order'");
  for (const std::string& f : req.files) {
    if (f == "-") rep.usage("recover reads named files: standard input cannot be read twice");
  }
  if (req.output == "-")
    rep.usage("-o names a configuration file; without -o it goes to standard output");
  return req;
}

std::atomic<bool> interrupted{false};

extern "C" void on_interrupt(int) { interrupted = true; }

std::string score_text(double score) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", score);
  return buf;
}

std::string order_text(const std::vector<std::int32_t>& found, const marvesk5::Keys& given) {
  // Positions in the key file, never the keys themselves.
  std::vector<bool> used(static_cast<std::size_t>(given.size()), false);
  std::string text;
  for (const std::int32_t key : found) {
    for (int i = 0; i < given.size(); ++i) {
      if (!used[static_cast<std::size_t>(i)] && given[i] == key) {
        used[static_cast<std::size_t>(i)] = true;
        if (!text.empty()) text += ' ';
        text += std::to_string(i + 1);
        break;
      }
    }
  }
  return text;
}

// A configuration found from private files is as private as they are: the permission bits that
// every one of them has.
unsigned permissions_of(const std::vector<std::string>& files) {
  unsigned bits = 0666;
  for (const std::string& f : files) {
    struct stat st;
    if (::stat(f.c_str(), &st) == 0) bits &= static_cast<unsigned>(st.st_mode);
  }
  return bits;
}

// A search that failed, ended with its exit status.
void fail_on(Reporter& rep, const marvesk5::Error& e) {
  if (e.code == marvesk5::Code::kOtherHash) {
    rep.fail(kExitStop, e.message, "with --ignore-hash the search goes on all the same");
  }
  if (e.code == marvesk5::Code::kInputOpen || e.code == marvesk5::Code::kReadFailed) {
    rep.fail(kExitError, e.message);
  }
  if (!e.ok()) rep.fail(kExitStop, e.message);
}

// What was found, told on standard error.
void tell_found(Reporter& rep, const RecoverRequest& req, const marvesk5::Recovery& found,
                const marvesk5::Keys& keys, const marvesk5::Candidate& best) {
  std::string text = found.text;
  if (best.reshuffle_low != best.reshuffle_high) {
    text += " (" + std::to_string(best.settings.reshuffle) + " written)";
  }
  rep.notice(text);
  rep.notice("how sure: the score " + score_text(found.margin_score) + ", against " +
             score_text(found.next_score) +
             " for the best of another kind, transposition or range");
  if (req.key_order) {
    rep.notice("key order: " + order_text(found.keys, keys) +
               " (the keys of the key file by their lines, in the order found)");
  }
}

// The keys in the order found, with --keys-out, and the configuration found, written.
void write_found(Reporter& rep, const RecoverRequest& req, const marvesk5::Recovery& found,
                 const marvesk5::Candidate& best) {
  if (req.key_order && !req.keys_out.empty()) {
    marvesk5::Keys ordered;
    if (const marvesk5::Error k = marvesk5::make_keys(found.keys, ordered); !k.ok()) {
      rep.fail(kExitError, k.message);
    }
    if (const marvesk5::Error w = marvesk5::write_keys_file(req.keys_out, ordered, req.force);
        !w.ok()) {
      rep.fail(w.code == marvesk5::Code::kOutputExists ? kExitStop : kExitError, w.message,
               w.code == marvesk5::Code::kOutputExists ? "-f replaces it" : "");
    }
    if (!req.quiet) rep.notice("keys written to " + quoted(req.keys_out) + " (mode 0600)");
  }
  if (req.output.empty()) {
    put_standard_output(rep, found.config);
  } else {
    if (const marvesk5::Error w = marvesk5::write_settings_file(
            req.output, best.settings, req.force, permissions_of(req.files));
        !w.ok()) {
      rep.fail(w.code == marvesk5::Code::kOutputExists ? kExitStop : kExitError, w.message,
               w.code == marvesk5::Code::kOutputExists ? "-f replaces it" : "");
    }
    if (!req.quiet) rep.notice("configuration written to " + quoted(req.output));
  }
}

}  // namespace

bool is_recover_command(int argc, const char* const* argv) {
  const ParsedArgs args = parse_options(argc, argv, kOptions);
  return !args.operands.empty() && args.operands[0] == "recover";
}

int recover_main(int argc, const char* const* argv) {
  Reporter rep("marvesk5");
  // Ctrl-C ends the search, not the program: what was found so far is still told.
  struct sigaction sa = {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  try {
    const RecoverRequest req = parse(rep, argc, argv);
    marvesk5::Keys keys;
    if (const marvesk5::Error e = marvesk5::read_keys(req.keys, keys); !e.ok()) {
      rep.fail(kExitStop, e.message);
    }
    if (const marvesk5::Error e = keys.check(); !e.ok()) rep.fail(kExitStop, e.message);

    marvesk5::RecoverOptions options;
    options.key_order = req.key_order;
    options.ignore_hash = req.ignore_hash;
    options.threads = req.threads;
    options.cancel = [] { return interrupted.load(); };
    const bool bar = !req.quiet && (req.progress == 1 || (req.progress == -1 && isatty(2)));
    // The tries made, on the terminal's last line, redrawn at most ten times a second; without
    // --progress only once the search has taken a second, so that a short one draws nothing.
    const auto started = std::chrono::steady_clock::now();
    const auto delay = req.progress == 1 ? std::chrono::seconds(0) : std::chrono::seconds(1);
    std::chrono::steady_clock::time_point drawn{};
    bool shown = false;
    if (bar && isatty(2)) {
      options.progress = [&](std::uint64_t done, std::uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - drawn < std::chrono::milliseconds(100) || now - started < delay) return;
        drawn = now;
        shown = true;
        rep.show_status("searching: " + std::to_string(done) + " of " + std::to_string(total) +
                        " tries, " + std::to_string(total == 0 ? 100 : done * 100 / total) + "%");
      };
    }
    marvesk5::Recovery found;
    const marvesk5::Error e = marvesk5::recover_files(req.files, keys, found, options);
    if (shown) rep.clear_status();
    if (e.code == marvesk5::Code::kCancelled || interrupted) {
      rep.error("interrupted: no file written");
      for (const marvesk5::Candidate& c : found.closest) {
        rep.notice("so far: " + c.text + " (score " + score_text(c.score) + ")");
      }
      return 128 + SIGINT;
    }
    fail_on(rep, e);

    if (req.verbose != 0) {
      for (const marvesk5::Candidate& c : found.closest) {
        rep.notice("tried: " + c.text + " (score " + score_text(c.score) + ")");
      }
    }
    if (found.misfit_key != 0) {
      rep.warning("key " + std::to_string(found.misfit_key) + " of " + std::to_string(keys.size()) +
                  " does not fit: miscopied?");
    }
    if (!found.found) {
      rep.error(found.text);
      for (const marvesk5::Candidate& c : found.candidates) {
        rep.notice("candidate: " + c.text + " (score " + score_text(c.score) + ")");
      }
      return kExitStop;
    }
    const marvesk5::Candidate& best = found.candidates.front();
    if (!req.quiet) tell_found(rep, req, found, keys, best);
    write_found(rep, req, found, best);
    return kExitNormal;
  } catch (const Exit& x) {
    return x.status;
  }
}

}  // namespace mv5::front
