// A coded file checked under the keys, or looked at without them: no output is made.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/coded_record.h"
#include "files/inspect.h"
#include "lib/internal.h"
#include "lib/job.h"
#include "lib/line_input.h"
#include "lib/outputs.h"
#include "lib/watch.h"
#include "recio/units.h"
#include "run/noise.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace {

// A share of noise from line 1 is told once every code comes back at least this share of the
// characters over the range, from this many characters a code on (noise alone leaves a code
// below a third of its share with a chance below 1e-6 from 40 a code).
constexpr double kShareNoise = 0.3;
constexpr std::uint64_t kShareLeast = 40;

Inspection inspection_of(const files::CodedInspection& r, const std::string& shown_name) {
  Inspection out;
  out.header = r.has_header;
  out.version = r.version;
  out.version_ok = r.version_ok;
  out.hash_read = r.hash_read;
  out.hash_count = r.hash;
  out.lines = r.lines;
  out.coded_lines = r.coded_lines;
  out.longest_count = r.longest_count;
  out.problem_count = r.problem_count;
  for (const files::CodedProblem& p : r.problems) {
    const bool loses = loses_text(p.kind);
    out.problems.push_back({p.line, files::problem_text(p), loses});
    if (loses) out.damaged = true;
  }
  // Beyond the problems kept, the count alone says something was found.
  if (r.problem_count > r.problems.size()) out.damaged = out.damaged || r.problems.empty();
  out.summary = files::inspection_line(r, shown_name);
  out.report = files::inspection_text(r, shown_name);
  out.json = files::inspection_json(r, shown_name);
  return out;
}

// Read every line left, for the watch, asking the caller's stop request (may be null) every so
// many lines.
IoResult drain(recio::RecordSource& in, run::StopRequest* stop) {
  constexpr std::uint64_t kAskEvery = 1 << 14;
  std::string_view record;
  for (std::uint64_t n = 0;; ++n) {
    if (n % kAskEvery == 0 && run::stop_asked(stop)) return IoResult::System(ECANCELED);
    IoResult r = in.next_record(record);
    if (!r.ok()) return r.at_end() ? IoResult::Ok() : r;
  }
}

// The inspection of the lines in, which the watch sees, under the names of the file or text.
template <typename In>
Error inspect_from(In& in, Watch& watch, const std::string& file, const std::string& shown_name,
                   const std::string& shown_input, Inspection& out, const Options& options) {
  std::unique_ptr<run::StopRequest> stop;
  if (options.cancel) stop = std::make_unique<run::StopRequest>(options.cancel);
  if (IoResult r = drain(in, stop.get()); !r.ok()) {
    if (stop != nullptr && stop->stopped()) return cancelled(file);
    return failure(Code::kReadFailed, "cannot read " + shown_input, file, r);
  }
  out = inspection_of(watch.inspection(), shown_name);
  return {};
}

// The check of the lines in, which the watch sees, by the job begun.
template <typename In>
Error check_from(Job& job, In& in, Watch& watch, const std::string& shown_name, Check& out) {
  const Options& options = job.options;
  const std::string& path = job.input;
  Error found = check_before_output(job, in);
  if (found.ok()) {
    NullSink nowhere;
    BytesOutput bytes(nowhere);
    Options quiet = options;
    quiet.strict = true;
    quiet.quiet = true;
    quiet.progress = nullptr;
    quiet.eol = LineEnd::kCrLf;
    Job run(quiet, job.input, job.output, job.shown_input, job.shown_output);
    run.ctx = std::move(job.ctx);
    run.start = job.start;
    found = transform(run, in, bytes, false, watch);
  }
  if (found.code == Code::kReadFailed || found.code == Code::kInternal ||
      found.code == Code::kCancelled) {
    return found;
  }
  const IoResult drained = drain(in, job.stop.get());
  if (job.stop != nullptr && job.stop->stopped()) return cancelled(path);
  if (!drained.ok() && found.ok()) {
    return failure(Code::kReadFailed, "cannot read " + job.shown_input, path, drained);
  }
  out.inspection = inspection_of(watch.inspection(), shown_name);
  switch (found.code) {
    case Code::kOtherHash:
      out.verdict = Verdict::kWrongKeys;
      out.text = "wrong keys: its hash count is " + std::to_string(found.header_hash) +
                 ", the keys give " + std::to_string(found.keys_hash);
      return {};
    case Code::kOtherVersion:
      out.verdict = Verdict::kOtherKind;
      out.text = "not a coded file of this kind";
      return {};
    default:
      break;
  }
  if (out.inspection.damaged || (!found.ok() && found.code != Code::kNoise)) {
    out.verdict = Verdict::kDamaged;
    if (found.code == Code::kTurnsToNoise) out.noise_from_line = found.line;
    if (!out.inspection.problems.empty()) {
      for (const LineProblem& p : out.inspection.problems) {
        if (!p.loses_text) continue;
        out.text = "damaged: line " + std::to_string(p.line) + ": " + p.text;
        break;
      }
    }
    if (out.text.empty()) {
      out.text = found.code == Code::kHeaderMissing ? "damaged: the file is empty"
                                                    : "damaged: " + found.message;
    }
    return {};
  }
  if (found.code == Code::kNoise) {
    out.verdict = Verdict::kNoise;
    out.text = "noise: " + std::string(kNoiseText).substr(std::string_view("the ").size());
    return {};
  }
  // Noise mixed into a text from the first line on, as a wrong key or keys out of order give:
  // every code of the range then comes back at least as often as that share of noise makes it.
  {
    const run::CharCounts& counts = watch.along.counts();
    const int K = watch.config().HICODE - watch.config().LOCODE + 1;
    std::uint64_t n = 0;
    std::uint64_t least = UINT64_MAX;
    for (int c = watch.config().LOCODE; c <= watch.config().HICODE; ++c) {
      n += counts.of[c];
      least = std::min(least, counts.of[c]);
    }
    const double share = n > 0 ? static_cast<double>(least) * K / static_cast<double>(n) : 0;
    if (K >= 2 && n >= static_cast<std::uint64_t>(K) * kShareLeast && share >= kShareNoise) {
      out.verdict = Verdict::kNoise;
      out.text = "noise: some " + std::to_string(std::lround(share * 100)) +
                 " % of the characters look like noise from line 1: a wrong key or keys "
                 "swapped?";
      return {};
    }
  }
  out.text = "ok";
  if (const run::NoiseTest noise = watch.noise(); noise.verdict == run::NoiseVerdict::kTooFew) {
    out.too_few_to_tell = true;
    out.text += ", but " + run::too_few_text(noise);
  }
  return {};
}

// The coded line (counted with the header line) at which the position table's counter first
// reaches each of 1..d in a run of lines of equal length, the lines read again: where a
// reshuffle interval below d, or above it, first decides otherwise than d. 0 where never.
std::vector<std::uint64_t> first_counts(const std::string& path, bool header, int d,
                                        std::uint64_t up_to) {
  std::vector<std::uint64_t> first(static_cast<std::size_t>(d) + 1, 0);
  recio::FileUnit in;
  if (!in.connect_input(path).ok()) return first;
  std::string_view record;
  int SHCNT = -2;
  int SHLEN = -1;
  for (std::uint64_t line = 1; line <= up_to; ++line) {
    if (!in.next_record(record).ok()) break;
    if (header && line == 1) continue;
    unsigned char chars[mv5::kLineSize];
    std::int16_t n = 0;
    if (!files::fast::read_coded(record, chars, n).ok()) break;
    if (n < 2) continue;
    if (SHCNT == -2 || n != SHLEN) {
      SHCNT = -1;
      SHLEN = n;
    }
    ++SHCNT;
    if (SHCNT >= 1 && SHCNT <= d && first[static_cast<std::size_t>(SHCNT)] == 0) {
      first[static_cast<std::size_t>(SHCNT)] = line;
    }
  }
  return first;
}

// Where the text turns to noise at a line where another reshuffle interval first decides
// otherwise, and decoding under that interval moves the noise on: the verdict of the interval.
void judge_reshuffles(const std::string& path, const Settings& settings, const Keys& keys,
                      Check& out, const Options& options) {
  const int d = settings.reshuffle < 0 ? -settings.reshuffle : settings.reshuffle;
  if (d < 1 || d > 999) return;
  const std::uint64_t N = out.noise_from_line;
  const std::vector<std::uint64_t> first = first_counts(path, settings.header, d, N);
  // The latest such line at or before N, within the watch's reach before it.
  int k = 0;
  for (int j = 1; j <= d; ++j) {
    const std::uint64_t f = first[static_cast<std::size_t>(j)];
    if (f != 0 && f <= N && N - f <= 10 && (k == 0 || f > first[static_cast<std::size_t>(k)])) {
      k = j;
    }
  }
  if (k == 0) return;
  Settings other = settings;
  other.reshuffle = k < d ? k : d + 1;
  Check again;
  if (!detail::run_check(path, other, keys, again, options, false).ok()) return;
  if (again.verdict != Verdict::kOk && (again.noise_from_line == 0 || again.noise_from_line <= N)) {
    return;
  }
  out.verdict = Verdict::kNoise;
  out.noise_from_line = first[static_cast<std::size_t>(k)];
  out.text = "noise from line " + std::to_string(out.noise_from_line) +
             ", where the reshuffles first differ: check NSHUF";
}

}  // namespace

namespace detail {

Error run_inspect(const std::string& path, Inspection& out, const Options& options) {
  out = Inspection{};
  const bool dash = options.dash_is_standard;
  const std::string shown_name = dash && path == "-" ? "-" : path;
  const std::string shown_input = shown(path, options, "standard input");
  recio::FileUnit in;
  if (IoResult r = in.connect_input(!dash && path == "-" ? "./-" : path); !r.ok()) {
    return failure(Code::kInputOpen, "cannot open " + shown_input, path, r);
  }
  Watch watch('D', to_config(Settings{}), false);
  in.read_through([&](recio::ByteSource& bytes) { return watch.tap(bytes); });
  return inspect_from(in, watch, path, shown_name, shown_input, out, options);
}

Error run_check(const std::string& path, const Settings& settings, const Keys& keys, Check& out,
                const Options& options, bool look_further) {
  out = Check{};
  Job job(options, path, "", shown(path, options, "standard input"), "nowhere");
  if (Error e = begin(job, 'D', settings, keys); !e.ok()) return e;
  const bool dash = options.dash_is_standard;
  recio::FileUnit in;
  if (IoResult r = in.connect_input(!dash && path == "-" ? "./-" : path); !r.ok()) {
    return failure(Code::kInputOpen, "cannot open " + job.shown_input, path, r);
  }
  Watch watch('D', job.ctx->cfg);
  in.read_through([&](recio::ByteSource& bytes) { return watch.tap(bytes); });
  Error e = check_from(job, in, watch, dash && path == "-" ? "-" : path, out);
  // A file read by its name can be read again, to tell the reshuffles from damage.
  if (e.ok() && look_further && out.noise_from_line != 0 && !(dash && path == "-") &&
      in.input_size() >= 0) {
    const std::string named = !dash && path == "-" ? "./-" : path;
    judge_reshuffles(named, settings, keys, out, options);
    if (out.verdict == Verdict::kDamaged &&
        first_place_mends(named, settings, keys, options, out.noise_from_line)) {
      out.text += "; marvesk5 repair can mend it";
    }
  }
  return e;
}

Error run_inspect_text(std::string_view coded, Inspection& out, const Options& options) {
  out = Inspection{};
  const std::string& name = options.name;
  ViewSource bytes(coded);
  Watch watch('D', to_config(Settings{}), false);
  LineInput in(watch.tap(bytes), static_cast<std::int64_t>(coded.size()));
  return inspect_from(in, watch, name, name.empty() ? "-" : name, text_shown(options), out,
                      options);
}

Error run_check_text(std::string_view coded, const Settings& settings, const Keys& keys, Check& out,
                     const Options& options) {
  out = Check{};
  Job job(options, options.name, "", text_shown(options), "nowhere");
  if (Error e = begin(job, 'D', settings, keys); !e.ok()) return e;
  ViewSource bytes(coded);
  Watch watch('D', job.ctx->cfg);
  LineInput in(watch.tap(bytes), static_cast<std::int64_t>(coded.size()));
  return check_from(job, in, watch, options.name.empty() ? "-" : options.name, out);
}

}  // namespace detail

// ---- Inspection and check

Error inspect_file(const std::string& path, Inspection& out, const Options& options) {
  return guarded([&] { return run_inspect(path, out, options); });
}

Error check_file(const std::string& path, const Settings& settings, const Keys& keys, Check& out,
                 const Options& options) {
  return guarded([&] { return run_check(path, settings, keys, out, options); });
}

Error inspect_text(std::string_view coded, Inspection& out, const Options& options) {
  return guarded([&] { return run_inspect_text(coded, out, options); });
}

Error check_text(std::string_view coded, const Settings& settings, const Keys& keys, Check& out,
                 const Options& options) {
  return guarded([&] { return run_check_text(coded, settings, keys, out, options); });
}

}  // namespace marvesk5
