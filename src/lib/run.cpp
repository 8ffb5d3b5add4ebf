// The record run of the library on text in memory (the runs on named files and descriptors are
// run_file.cpp's).
#include <string>
#include <utility>

#include "lib/internal.h"
#include "lib/job.h"
#include "lib/line_input.h"
#include "lib/outputs.h"
#include "lib/watch.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace detail {

Error run_memory(char MODE, std::string_view text, std::string& result, const Settings& settings,
                 const Keys& keys, const Options& options) {
  result.clear();
  Job job(options, options.name, "", text_shown(options), "the output text");
  job.subject_input = text_subject(options);
  if (Error e = begin(job, MODE, settings, keys); !e.ok()) return e;
  ViewSource bytes(text);
  Watch watch(MODE, job.ctx->cfg, options.eol);
  LineInput in(watch.tap(bytes), static_cast<std::int64_t>(text.size()));
  if (Error e = check_before_output(job, in); !e.ok()) return e;
  recio::StringSink sink;
  BytesOutput out(sink);
  Error e = transform(job, in, out, false, watch);
  if (e.ok()) result = std::move(sink.data);
  return e;
}
}  // namespace detail

// ---- Encode and decode

Error encode(std::string_view plain, std::string& coded, const Settings& settings, const Keys& keys,
             const Options& options) {
  return guarded([&] { return run_memory('E', plain, coded, settings, keys, options); });
}

Error decode(std::string_view coded, std::string& plain, const Settings& settings, const Keys& keys,
             const Options& options) {
  return guarded([&] { return run_memory('D', coded, plain, settings, keys, options); });
}

}  // namespace marvesk5
