// A coded text checked under the keys, or looked at without them: no output is made (a named
// coded file in check_file.cpp).
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/check_from.h"
#include "lib/internal.h"
#include "lib/job.h"
#include "lib/line_input.h"
#include "lib/outputs.h"
#include "lib/watch.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace detail {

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

Error inspect_text(std::string_view coded, Inspection& out, const Options& options) {
  return guarded([&] { return run_inspect_text(coded, out, options); });
}

Error check_text(std::string_view coded, const Settings& settings, const Keys& keys, Check& out,
                 const Options& options) {
  return guarded([&] { return run_check_text(coded, settings, keys, out, options); });
}

}  // namespace marvesk5
