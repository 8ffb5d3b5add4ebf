#include "run/split/ranges.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "files/line_tap.h"
#include "recio/lines.h"
#include "run/split/parallel.h"
#include "run/split/range_lines.h"
#include "run/split/range_run.h"
#include "run/stage_times.h"

namespace mv5::run {

using ranges::kPlan;
using ranges::kStart;
using ranges::kSurvey;
using ranges::RangeRun;
using ranges::Sizes;
using ranges::Survey;
using recio::IoResult;

namespace {

FileRange no_range(const char* why) {
  FileRange r;
  r.why_not = why;
  return r;
}

}  // namespace

FileRange file_range(const LoopInput& in) {
  FileRange r;
  const recio::LineReader::Held h = in.lines->held();
  if (h.ended || h.error != 0 || h.source == nullptr) return no_range("the input has ended");
  const recio::FdSource& file = *in.file;
  // The bytes from the reader's place to the end of the file's complete lines, by their places
  // in the file: the reader counts from where it began, which standard input need not have
  // found at the file's start.
  const off_t here = ::lseek(file.fd(), 0, SEEK_CUR);
  const std::uint64_t read = h.offset + h.unread.size();
  if (here < 0 || static_cast<std::uint64_t>(here) < read) return no_range("no place in the file");
  r.origin = static_cast<std::uint64_t>(here) - read;
  r.read_to = r.origin + read;
  r.from = r.origin + h.offset;
  if (h.skip_lf) r.from = after_cr(file, r.from);
  struct stat st;
  if (::fstat(file.fd(), &st) != 0 || st.st_size < 0) return no_range("no size");
  r.to = complete_lines_end(file, r.from, static_cast<std::uint64_t>(st.st_size));
  if (r.to <= r.from || r.to < r.read_to) return no_range("no complete lines left");
  if (in.tap == nullptr) return r;
  // The lines the tap has seen, as the reader read them, are not told again; the rest of the
  // line it stands in is told it first.
  r.seen_from = tap_line_start(file, *in.tap, r.read_to, r.to);
  if (r.seen_from >= r.to) return no_range("the tap stands in the last line");
  r.rest.resize(static_cast<std::size_t>(r.seen_from - r.read_to));
  if (!r.rest.empty() &&
      file.read_at(r.rest.data(), r.rest.size(), r.read_to) != static_cast<long>(r.rest.size())) {
    return no_range("the tap's line could not be read");
  }
  return r;
}

RangeOutcome range_loop(RunContext& ctx, const LoopPlan& plan, const FileRange& range, int threads,
                        std::size_t range_bytes, std::int64_t kept_room) {
  assert(parallel_serves(ctx) && range.why_not == nullptr && threads > 1);
  StageTimes times("ranges", {"start", "survey", "plan", "transform"});
  recio::LineReader& lines = *plan.in.lines;
  const recio::LineReader::Held h = lines.held();
  recio::FdSource& file = *plan.in.file;
  files::LineTap* const tap = plan.in.tap;
  Sizes sizes;
  if (range_bytes != 0) {
    sizes.range = range_bytes;
    sizes.read = std::max<std::size_t>(16, range_bytes / 3);
    sizes.out = std::max<std::size_t>(16, range_bytes / 2);
  }
  if (kept_room >= 0) sizes.kept = kept_room;
  RangeRun run(ctx, file, *plan.out.placed, plan.counts, plan.progress, threads, sizes, times);
  times.done(kStart);
  if (!run.survey(range.from, range.to, tap, range.seen_from)) {
    RangeOutcome declined;
    declined.why_not = "the survey met a Ctrl-Z at a line start, a damaged line or a read error";
    return declined;
  }
  times.done(kSurvey);
  if (tap != nullptr) {
    // The tap is told the rest of the line it stands in, then each range's lines in order.
    tap->see(range.rest.data(), range.rest.size());
    for (Survey& s : run.surveys()) tap->observer().take(*s.seen);
  }
  run.plan();
  times.done(kPlan);
  // The segments' bytes are told as each is put out, after those the reader had read.
  progress_at(plan.progress, range.from - range.origin);
  RangeOutcome outcome;
  outcome.taken = true;
  outcome.result = run.transform();
  // A read that found the file shorter is told as the reader tells it.
  if (!outcome.result.io.ok() && !outcome.result.on_output) (void)file.check_shrank();
  // The reader goes on after the last line cut (a failed run stops here too).
  recio::LineReader::Held back;
  back.source = h.source;
  back.offset = range.to - range.origin;
  back.line_number = h.line_number + run.records();
  if (!file.go_to(range.to)) {
    if (outcome.result.io.ok()) outcome.result = {IoResult::System(errno), false};
    back.offset = range.read_to - range.origin;
  }
  lines.take_back(back);
  return outcome;
}

}  // namespace mv5::run