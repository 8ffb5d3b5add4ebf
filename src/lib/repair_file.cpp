// A damaged coded file repaired from the named file to the named output, and check's question
// whether the first place found in a file mends.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cipher/jump.h"
#include "lib/internal.h"
#include "lib/job.h"
#include "lib/job_file.h"
#include "lib/repair.h"
#include "lib/watch.h"
#include "recio/units.h"
#include "run/noise_watch.h"

namespace marvesk5 {

using namespace detail;           // NOLINT(google-build-using-namespace): the library's own parts
using namespace detail::mending;  // NOLINT(google-build-using-namespace)

namespace {

// For check's try: the coded lines read after the place found, and the text decoded before it
// (some blocks of the watch, for it to find the place again).
constexpr std::uint64_t kLinesAfterPlace = 300;
constexpr std::size_t kTextBeforePlace = 3 * mv5::run::kWatchBlock;

}  // namespace

namespace detail {

// Repairs only a stretch around the place, in memory: one pass reads the counts, the counts give a
// starting state near the place, a second pass keeps the lines from there, and a Repairer runs to
// its first place. Any failure to begin or open answers false. The line is numbered from 1.
bool first_place_mends(const std::string& path, const Settings& settings, const Keys& keys,
                       const Options& options, std::uint64_t line) {
  Job job(options, path, "", path, "nowhere");
  if (!begin(job, 'D', settings, keys).ok()) return false;
  const std::uint64_t header_lines = job.start.reads_header ? 1 : 0;
  // The counts of the lines up to the place and a few hundred after it (enough noise for the
  // watch), read first alone.
  const std::uint64_t last = line + kLinesAfterPlace;
  std::vector<std::int16_t> counts;
  {
    recio::FileUnit in;
    if (!in.connect_input(path).ok() || !check_before_output(job, in).ok()) return false;
    std::string_view record;
    while (counts.size() < last && in.next_record(record).ok()) counts.push_back(count_of(record));
  }
  // Decoding starts some lines of text before the place, where the table last started again:
  // the state there follows from the number of draws before it, which the bank is jumped by.
  const std::size_t place = std::min<std::size_t>(line > 0 ? line - 1 : 0, counts.size());
  // Walks back from the place until enough text lies between; the 2 is the CR LF that ends each
  // decoded line.
  std::size_t from = place;
  for (std::size_t chars = 0; from > 0 && chars < kTextBeforePlace; --from) {
    chars += static_cast<std::size_t>(counts[from - 1]) + 2;
  }
  State start;
  start.bank = job.ctx->bank;
  start.cipher = job.ctx->cipher;
  std::size_t run_from = 0;
  const int kind = mv5::cipher::rules::generator_of(start.cipher.KIND);
  // At the first line, or with a bank that cannot be jumped, run_from stays 0 and decoding starts
  // from the job's own state.
  if (from > 0 && mv5::cipher::jumpable(start.bank, kind)) {
    std::int16_t SHCNT = start.cipher.trans.SHCNT;
    std::int16_t SHLEN = start.cipher.trans.SHLEN;
    const int every = mv5::cipher::rules::reshuffle_every(job.ctx->cfg.NSHUF);
    std::uint64_t draws = 0;
    std::uint64_t draws_at_run = 0;
    // Replays only the table's counters and the number of draws, without decoding anything.
    for (std::size_t i = 0; i < from; ++i) {
      const std::int16_t n = counts[i];
      // A line of 0 or 1 characters draws that many times and leaves the counters alone, so it
      // does not end a run.
      if (n < 2) {
        draws += static_cast<std::uint64_t>(n);
        continue;
      }
      // A run starts where there is no table yet or the length changes. The table is made anew
      // there, so nothing of the earlier one is needed; the last such line before from is kept.
      if (SHCNT == mv5::cipher::rules::kNoTable || n != SHLEN) {
        run_from = i;
        draws_at_run = draws;
      }
      // A line that reshuffles draws twice its characters. Counts of 60, 60 and 40, with no
      // reshuffle inside the run, draw 120, 60 and 80, so run_from is 2 and draws_at_run 180.
      const bool reshuffles = mv5::cipher::rules::step_counters(SHCNT, SHLEN, n, every).reshuffles;
      draws += static_cast<std::uint64_t>(reshuffles ? 2 * n : n);
    }
    if (draws_at_run > 0) {
      std::vector<std::uint32_t> uses(static_cast<std::size_t>(start.bank.NSIZE) + 1, 0);
      // The first key moves on by all the draws while uses gathers how many of them fell to each
      // other key; each of those then jumps by its own number. Keys are numbered from 1, hence the
      // extra entry in uses.
      start.bank.KEYS[1] =
          mv5::cipher::count_uses(start.bank.KEYS[1], draws_at_run, start.bank.NSIZE, uses.data());
      for (int p = 2; p <= start.bank.NSIZE; ++p) {
        start.bank.KEYS[p] =
            mv5::cipher::key_after(start.bank.KEYS[p], uses[static_cast<std::size_t>(p)], kind);
      }
      start.cipher.KIND = mv5::cipher::rules::fold_kind(start.cipher.KIND);
    }
    // Needed even where no draws came before: the line at run_from must find no table and make its
    // own.
    start = table_reset(start);
  }
  CodedLines lines;
  {
    recio::FileUnit in;
    // Opened and checked again just as for the counts, so that record i is the one counts[i] came
    // from.
    if (!in.connect_input(path).ok() || !check_before_output(job, in).ok()) return false;
    std::string_view record;
    for (std::size_t i = 0; i < counts.size() && in.next_record(record).ok(); ++i) {
      // Earlier records must still be read to get past them, but are not kept.
      if (i >= run_from) (void)lines.add(record);
    }
  }
  Repair out;
  std::string text;
  const RepairOptions repair;
  // The lines skipped are added to the header's, so places are numbered as in the whole file.
  Repairer repairer(job, std::move(lines), header_lines + run_from, repair);
  repairer.start_from(start);
  std::uint64_t at = 0;
  // The offset in the whole text of the first line kept: two lines of 60 before it make 124.
  for (std::size_t i = 0; i < run_from; ++i) at += static_cast<std::uint64_t>(counts[i]) + 2;
  repairer.stream_at(at);
  // The Repairer sees only some of the lines, so the length limit is taken from all the counts
  // read.
  for (const std::int16_t n : counts) {
    if (n > 80) repairer.longest_line(mv5::kLineSize);
  }
  // Ends the run at the first place, and leaves out the search for swapped lines.
  repairer.first_only = true;
  repairer.run(text, out);
  return !out.places.empty() && out.places.front().mended;
}

}  // namespace detail

namespace {

// The whole text is decoded in memory before the output is opened, so a bad input or a stop until
// then returns with the output not yet opened.
Error run_repair(const std::string& input, const std::string& output, const Settings& settings,
                 const Keys& keys, Repair& out, const Options& options,
                 const RepairOptions& repair) {
  out = Repair{};
  Job job(options, input, output, shown(input, options, "standard input"),
          shown(output, options, "standard output"));
  job.subject_input = subject(input, options, "standard input", "the input");
  job.subject_output = subject(output, options, "standard output", "the output");
  if (Error e = begin(job, 'D', settings, keys); !e.ok()) return e;
  const bool dash = options.dash_is_standard;
  // Where a dash does not mean a standard stream, "./-" makes it name a real file.
  const std::string in_path = !dash && input == "-" ? "./-" : input;
  const std::string out_path = !dash && output == "-" ? "./-" : output;
  recio::FileUnit in;
  if (IoResult r = in.connect_input(in_path); !r.ok()) {
    return failure(Code::kInputOpen, "cannot open the input " + job.shown_input, input, r);
  }
  const recio::ReadFiles read{in.id(), id_of(keys.origin), id_of(settings.origin)};
  bool exists = false;
  if (Error e = refused(recio::refuse_output(out_path, read, options.force, exists), job);
      !e.ok()) {
    return e;
  }
  if (Error e = check_before_output(job, in); !e.ok()) return e;
  const std::uint64_t header_lines = job.start.reads_header ? 1 : 0;
  CodedLines lines;
  if (in.input_size() > 0) lines.chars.reserve(static_cast<std::size_t>(in.input_size()));
  std::string_view record;
  for (std::uint64_t n = 0;; ++n) {
    // Asked every 16384 lines, the first included, to keep the cost per line small.
    if (n % (1 << 14) == 0 && mv5::run::stop_asked(job.ctx->stop)) return cancelled(input);
    IoResult r = in.next_record(record);
    if (r.at_end()) break;
    if (!r.ok()) return failure(Code::kReadFailed, "cannot read " + job.shown_input, input, r);
    if (std::string damage = lines.add(record); !damage.empty()) {
      out.damaged_lines.push_back({lines.lines.size() + header_lines, std::move(damage)});
    }
  }
  std::string text;
  Repairer(job, std::move(lines), header_lines, repair).run(text, out);
  // A stopped run returns early with its text cut short and no error of its own, so this must be
  // asked before anything is written.
  if (mv5::run::stop_asked(job.ctx->stop)) return cancelled(input);
  // Worded before the output is opened, so the caller has the report even if writing fails.
  word_report(out);

  recio::FileUnit put;
  if (Error e = open_output(job, options, out_path, in.input_permissions(), put); !e.ok()) {
    return e;
  }
  const std::string cannot_write = "cannot write " + job.shown_output;
  if (options.eol == LineEnd::kLf) {
    std::string lf;
    lf.reserve(text.size());
    for (const char c : text) {
      if (c != '\r') lf += c;
    }
    text.swap(lf);
  }
  if (IoResult r = put.put_laid_out(text); !r.ok()) {
    put.abandon();
    return failure(Code::kWriteFailed, cannot_write, output, r);
  }
  // Finishing can fail after every write went well, so its result counts as a write failure too.
  if (IoResult r = put.finish(); !r.ok()) {
    return failure(Code::kWriteFailed, cannot_write, output, r);
  }
  return {};
}

}  // namespace

Error repair_file(const std::string& input, const std::string& output, const Settings& settings,
                  const Keys& keys, Repair& out, const Options& options,
                  const RepairOptions& repair) {
  return guarded([&] { return run_repair(input, output, settings, keys, out, options, repair); });
}

}  // namespace marvesk5
