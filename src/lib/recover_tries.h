// The tries of the search for lost settings: what a try is and how it scores, shared by the
// search's steps (recover.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lib/recover.h"
#include "run/noise.h"

namespace marvesk5::detail::recovery {

namespace run = mv5::run;

inline constexpr int kMaxReshuffle = 999;

struct Tried {
  Trial trial;
  int reshuffle_high = kMaxReshuffle;  // with trial.reshuffle, the NSHUF values alike
  double score = 0;
  run::NoiseVerdict verdict = run::NoiseVerdict::kTooFew;
  std::string plain;  // the whole decoded files, for the contenders
};

struct Search {
  const RecoverOptions& options;
  std::vector<CodedText> files;
  bool header = false;
  bool hash_check = false;
  std::atomic<std::uint64_t> done{0};
  std::uint64_t total = 0;
  std::mutex progress_lock;

  bool cancelled() const { return options.cancel && options.cancel(); }
  void step() {
    const std::uint64_t d = ++done;
    if (options.progress) {
      std::lock_guard<std::mutex> hold(progress_lock);
      options.progress(d, std::max(total, d));
    }
  }
};

// The settings of a try, with the files' header and hash check.
Settings settings_of(const Search& s, const Trial& t);
// The coded text of file f up to record `records` (all of it for npos), header included.
std::string_view prefix_of(const CodedText& f, std::size_t records);
// The records of f that lie within its first `bytes` bytes.
std::size_t records_within(const CodedText& f, std::uint64_t bytes);
// Whether a try with a short reshuffle interval still decodes to something other than noise
// after the place where it parts from the longer intervals.
bool alive_after_parting(Search& s, const Keys& keys, const Tried& t);
// Decode each file's first `records(f)` records under the try, and score what comes back; with
// keep, the decoded text is kept in t.plain.
void score_try(Search& s, const Keys& keys, Tried& t,
               const std::function<std::size_t(const CodedText&)>& records, bool keep);
// f(0..n-1) in up to `threads` threads, until the search is stopped.
void parallel(int threads, std::size_t n, const std::function<void(std::size_t)>& f,
              const Search& s);
// Whether `other` decodes to noise on the lines where its text differs from the best's.
bool noise_where_they_differ(const Tried& best, const Tried& other);
// A try as the caller sees it.
Candidate candidate_of(const Search& s, const Tried& t);

}  // namespace marvesk5::detail::recovery
