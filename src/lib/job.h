// A run between its input and its output: what it is given, the checks before any output is
// made, and the records transformed from the input to the output.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/coded_file.h"
#include "lib/internal.h"
#include "lib/outputs.h"
#include "lib/watch.h"
#include "run/records.h"

namespace marvesk5::detail {

// A run between its input and its output: the context, and the names that the errors give.
struct Job {
  Job(const Options& o, std::string in, std::string out, std::string in_shown,
      std::string out_shown)
      : options(o),
        input(std::move(in)),
        output(std::move(out)),
        shown_input(std::move(in_shown)),
        shown_output(std::move(out_shown)),
        subject_input(shown_input),
        subject_output(shown_output) {}

  const Options& options;
  std::string input;  // as named
  std::string output;
  std::string shown_input;  // as messages show them
  std::string shown_output;
  std::string subject_input;  // as the subject of a sentence: "the input 'name'"
  std::string subject_output;
  std::unique_ptr<run::RunContext> ctx = std::make_unique<run::RunContext>();
  run::RunStart start;
  std::unique_ptr<run::StopRequest> stop;  // from options.cancel; the context points to it
};

// The settings and keys checked, the context made and the run started.
Error begin(Job& job, char MODE, const Settings& settings, const Keys& keys);

// The coded file's header read and judged, then the header to write judged: all before any
// output is made.
Error check_before_output(Job& job, recio::RecordSource& in);

// The refusal of a run that its caller stopped.
Error cancelled(const std::string& file);

// The plan of a run's record loop (run/loop.h): the records of `in`, their lines, the bytes
// they are read from and the watch's tap over them; `records` put out to `sink`, into out's
// buffer (where the records go out as `out` lays them, not flushed one by one) and at their
// places (where `out` takes them so); a decoding's characters counted for the noise test.
template <typename In, typename Out>
run::LoopPlan loop_plan(In& in, Out& out, recio::RecordSink& sink, bool laid_out, Watch& watch,
                        char MODE) {
  run::LoopPlan plan;
  plan.in.records = &in;
  plan.in.lines = in.file_lines();
  plan.in.file = in.input_bytes();
  plan.in.tap = watch.line_tap();
  plan.out.records = &sink;
  if (laid_out) {
    plan.out.buffer = out.output_buffer();
    plan.out.placed = out.placed();
  }
  // A run without its watch beside the records (a benchmark's) counts nothing either.
  plan.counts = MODE == 'D' && plan.in.tap != nullptr ? &watch.along : nullptr;
  return plan;
}

// The header written, the records, the output finished: records to a terminal flushed one by
// one, a decoding's with LF alone as their line end where the options ask for it.
template <typename In, typename Out>
Error transform(Job& job, In& in, Out& out, bool flush_each, Watch& watch) {
  const std::string cannot_write = "cannot write " + job.shown_output;
  if (job.start.writes_header) {
    IoResult r = files::write_header(out, job.start.NHASH);
    if (!r.ok()) return failure(Code::kWriteFailed, cannot_write, job.output, r);
  }
  const bool lf = job.ctx->MODE == 'D' && job.options.eol == LineEnd::kLf;
  LfOutput<Out> lf_out(out);
  FlushEachRecord<Out> flushing(out);
  FlushEachRecord<LfOutput<Out>> flushing_lf(lf_out);
  recio::RecordSink* sink = &out;
  if (flush_each) {
    sink = lf ? static_cast<recio::RecordSink*>(&flushing_lf) : &flushing;
  } else if (lf) {
    sink = &lf_out;
  }
  run::LoopPlan plan = loop_plan(in, out, *sink, sink == &out, watch, job.ctx->MODE);
  const std::int64_t size = in.input_size();
  const bool told = job.options.progress && size >= 0;
  if (told) job.options.progress(0, static_cast<std::uint64_t>(size));
  // The loops tell the bytes they consumed here.
  run::ProgressCount counted([&](std::uint64_t done) {
    job.options.progress(done, std::max(done, static_cast<std::uint64_t>(size)));
  });
  plan.progress = told ? &counted : nullptr;

  NoticeRelay notices(job.options);
  run::LoopOptions loop_options;
  loop_options.threads = job.options.threads;
  loop_options.input_size = size;
  run::LoopResult loop = run::record_loop(*job.ctx, plan, notices, loop_options);
  if (job.ctx->stop != nullptr && job.ctx->stop->stopped()) {
    out.abandon();
    return cancelled(job.input);
  }
  if (!loop.io.ok()) {
    if (loop.on_output) return failure(Code::kWriteFailed, cannot_write, job.output, loop.io);
    // What came before the line that failed is put out: a stream (standard output, a
    // descriptor) gets every record before it, whatever the loop; a named file is left as it
    // was all the same.
    (void)out.flush();
    if (in.shrank()) {
      Error e = failure(Code::kInputShrank, {}, job.input, loop.io);
      e.message = "cannot read " + job.shown_input + ": it became shorter while it was read";
      return e;
    }
    if (loop.io.category != recio::Category::kDataFormat) {
      return failure(Code::kReadFailed, "cannot read " + job.shown_input, job.input, loop.io);
    }
    return failure(Code::kDamagedLine, job.subject_input, job.input, loop.io, in.line_number());
  }
  std::vector<Loss> losses;
  std::vector<Error> doubts;
  if (Error e = judge(job, watch, losses, doubts); !e.ok()) {
    out.abandon();
    return e;
  }
  if (IoResult r = out.finish(); !r.ok()) {
    if (r.is_system() && r.errno_value() == EEXIST) {
      return failure(Code::kOutputAppeared,
                     job.subject_output + " appeared during the run and was left as it is",
                     job.output);
    }
    return failure(Code::kWriteFailed, cannot_write, job.output, r);
  }
  if (job.options.losses) {
    for (const Loss& l : losses) job.options.losses(l);
  }
  if (job.options.doubts) {
    for (const Error& d : doubts) job.options.doubts(d);
  }
  return {};
}

}  // namespace marvesk5::detail
