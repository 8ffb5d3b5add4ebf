// A named coded file checked under the keys, or looked at without them: no output is made. Where
// the text turns to noise, the file is read again to tell the reshuffles from damage.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/coded_record.h"
#include "lib/check_from.h"
#include "lib/internal.h"
#include "lib/job.h"
#include "lib/watch.h"
#include "recio/units.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace {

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

}  // namespace detail

// ---- Inspection and check

Error inspect_file(const std::string& path, Inspection& out, const Options& options) {
  return guarded([&] { return run_inspect(path, out, options); });
}

Error check_file(const std::string& path, const Settings& settings, const Keys& keys, Check& out,
                 const Options& options) {
  return guarded([&] { return run_check(path, settings, keys, out, options); });
}

}  // namespace marvesk5
