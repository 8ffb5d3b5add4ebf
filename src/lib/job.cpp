// The checks of a run before any output is made.
#include "lib/job.h"

#include <string>

namespace marvesk5::detail {

// Settings and keys are checked before the context is touched, so a refused job has neither its
// mode nor its bank set.
Error begin(Job& job, char MODE, const Settings& settings, const Keys& keys) {
  if (Error e = settings.check(); !e.ok()) return e;
  if (Error e = keys.check(); !e.ok()) return e;
  job.ctx->MODE = MODE;
  job.ctx->cfg = to_config(settings);
  job.ctx->bank = Access::bank(keys);
  if (job.options.cancel) {
    // The job owns the stop request and the context only points to it. A job whose context is
    // moved out, as in check_from, must therefore outlive the run.
    job.stop = std::make_unique<run::StopRequest>(job.options.cancel);
    job.ctx->stop = job.stop.get();
  }
  // Comes last because it works from the mode, settings and bank filled in above.
  job.start = run::start_run(*job.ctx);
  return {};
}

Error check_before_output(Job& job, recio::RecordSource& in) {
  if (job.start.reads_header) {
    Header h;
    Error e = header_of(in, job.input, h);
    if (e.code == Code::kHeaderMissing) {
      e.message = job.subject_input + " is empty: a coded file begins with its header line";
    } else if (e.code == Code::kHeaderRead) {
      e.message = job.subject_input + " line 1: " + e.reason;
    }
    if (!e.ok()) return e;
    if (e = header_verdict(h.version, h.hash_count, job.start, job.input, job.subject_input);
        !e.ok())
      return e;
  }
  // Tested after the header, so a mismatch of keys is reported first. A count of 1000, for
  // example, would need four columns.
  if (!job.start.hash_fits) {
    Error e = failure(Code::kHashTooWide,
                      "the hash count " + std::to_string(job.start.NHASH) +
                          " of the keys does not fit the 3 columns of the header",
                      job.output);
    e.keys_hash = job.start.NHASH;
    return e;
  }
  return {};
}

Error cancelled(const std::string& file) {
  return failure(Code::kCancelled, "the run was cancelled", file);
}

}  // namespace marvesk5::detail
