// What the check and the inspection share, of a coded text (check.cpp) and of a named coded file
// (check_file.cpp): the lines read for the watch, and the verdict on them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "files/inspect.h"
#include "lib/internal.h"
#include "lib/job.h"
#include "lib/outputs.h"
#include "lib/watch.h"
#include "run/noise.h"

namespace marvesk5::detail {

// A share of noise from line 1 is told once every code comes back at least this share of the
// characters over the range, from this many characters a code on (noise alone leaves a code
// below a third of its share with a chance below 1e-6 from 40 a code).
constexpr double kShareNoise = 0.3;
constexpr std::uint64_t kShareLeast = 40;

inline Inspection inspection_of(const files::CodedInspection& r, const std::string& shown_name) {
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
inline IoResult drain(recio::RecordSource& in, run::StopRequest* stop) {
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

}  // namespace marvesk5::detail
