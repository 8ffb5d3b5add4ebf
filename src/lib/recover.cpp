// Lost settings found again: every setting that changes a coded byte is tried, and the tries
// that decode the files to text are kept.
//
// The header line says whether there is one and what it holds; the codes of the records give
// the character range; the generator kind and the transposition are tried in turn, first on the
// records before the first run of equal lengths goes on (where no reshuffle interval makes a
// difference), then each reshuffle interval that the files can tell apart. A reshuffle interval
// as long as the longest run of equal lengths, or longer, decodes alike: that is an interval.
#include "lib/recover.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "files/coded_record.h"
#include "format.h"
#include "lib/internal.h"
#include "lib/line_input.h"
#include "lib/recover_tries.h"
#include "run/noise.h"

namespace marvesk5 {

namespace detail::recovery {

std::size_t invariant_records(const std::vector<Record>& records) {
  int length = -1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].NCHAR < 2) continue;
    if (records[i].NCHAR == length) return i;
    length = records[i].NCHAR;
  }
  return records.size();
}

}  // namespace detail::recovery

namespace {

using namespace detail;            // NOLINT(google-build-using-namespace): the library's parts
using namespace detail::recovery;  // NOLINT(google-build-using-namespace)

// The most characters of each file that a try decodes; the winner is then decoded whole.
constexpr std::uint64_t kTryBytes = std::uint64_t{1} << 18;
// The characters of each file that the order search looks at, without and with transposition.
constexpr std::uint64_t kOrderChars = std::uint64_t{1} << 16;
constexpr std::uint64_t kOrderCharsTransposed = std::uint64_t{1} << 14;
// A try decodes as well as the best when its score is at least this share of the best's.
constexpr double kContender = 0.8;

bool holds_line_end(int low, int high) {
  return (low <= mv5::kCodeLF && mv5::kCodeLF <= high) ||
         (low <= mv5::kCodeCR && mv5::kCodeCR <= high);
}

// The character ranges that give the codes seen. A range that holds 63, or starts low enough,
// gives exactly its own codes; above that, the codes outside it that a text holds become 63 and
// fall below the range, down to NRANGE - 1 below LOCODE. A short file may not show the codes at
// the edges of its range: a few wider ranges are tried too.
std::vector<std::pair<int, int>> ranges_for(int lowest, int highest, std::uint64_t chars) {
  std::vector<std::pair<int, int>> out;
  auto add = [&](int lo, int hi) {
    if (lo < 0 || hi > 255 || lo > hi || holds_line_end(lo, hi)) return;
    if (std::find(out.begin(), out.end(), std::make_pair(lo, hi)) == out.end()) {
      out.emplace_back(lo, hi);
    }
  };
  if (highest < 0) return out;
  add(lowest, highest);
  const int width = highest - lowest + 1;
  // Below about 20 characters a code, an edge code may well be missing.
  const int wider = chars < static_cast<std::uint64_t>(20) * width ? 3 : 0;
  for (int a = 0; a <= wider; ++a) {
    for (int b = 0; b <= wider; ++b) add(lowest - a, highest + b);
  }
  for (int lo = lowest + 1; lo <= highest; ++lo) {
    const int n = highest - lo + 1;
    if (lo > mv5::kCodeQuestion && lo >= 65 + 2 * n && lowest >= lo - n + 1) add(lo, highest);
  }
  return out;
}

// The header and hash check the files show, or the refusal of keys that do not match.
Error read_header_rules(Search& s, const Keys& keys, bool defer_hash) {
  const bool any_header = std::any_of(s.files.begin(), s.files.end(),
                                      [](const CodedText& f) { return f.header.present; });
  const bool all_header = std::all_of(s.files.begin(), s.files.end(),
                                      [](const CodedText& f) { return f.header.present; });
  if (any_header != all_header) {
    return failure(Code::kOtherVersion,
                   "the files differ: some begin with a header line and some do not; recover "
                   "them apart");
  }
  s.header = all_header;
  s.hash_check = false;
  if (!s.header) return {};
  const std::int32_t hash = keys.hash_count();
  bool all_match = true;
  for (const CodedText& f : s.files) {
    if (f.header.hash_count == hash) continue;
    all_match = false;
    // A header written without the hash check holds 0.
    if (f.header.hash_count == 0 || defer_hash || s.options.ignore_hash) continue;
    Error e = failure(Code::kOtherHash,
                      "the header of " + quoted(f.name) + " holds the hash count " +
                          std::to_string(f.header.hash_count) + ", the keys' is " +
                          std::to_string(hash) + ": these may not be its keys",
                      f.name);
    e.header_hash = f.header.hash_count;
    e.keys_hash = hash;
    return e;
  }
  s.hash_check = all_match;
  return {};
}

std::vector<Trial> trials_of(const Search& s, int reshuffle) {
  int lowest = 256, highest = -1;
  std::uint64_t chars = 0;
  for (const CodedText& f : s.files) {
    lowest = std::min(lowest, f.lowest);
    highest = std::max(highest, f.highest);
    chars += f.chars;
  }
  std::vector<Trial> out;
  for (const auto& [lo, hi] : ranges_for(lowest, highest, chars)) {
    for (int kind = 1; kind <= 3; ++kind) {
      for (const bool transpose : {true, false}) {
        out.push_back({kind, transpose, lo, hi, reshuffle});
      }
    }
  }
  return out;
}

int longest_run_of(const Search& s) {
  int longest = 1;
  for (const CodedText& f : s.files) longest = std::max(longest, longest_run(f.records));
  return longest;
}

// The characters of each file the order search looks at: enough for each position to show.
std::uint64_t order_budget(const Trial& t, int keys) {
  const auto n = static_cast<std::uint64_t>(keys);
  return t.transpose ? std::max(kOrderCharsTransposed, 300 * n) : std::max(kOrderChars, 1000 * n);
}

bool all_fit(const OrderFound& f) {
  return !f.fits.empty() && std::all_of(f.fits.begin(), f.fits.end(), [](bool b) { return b; });
}

// The order of the keys, for the try whose positions fit best.
Error search_order(Search& s, const Keys& keys, Keys& ordered, Recovery& out, int threads) {
  std::vector<std::int32_t> list(static_cast<std::size_t>(keys.size()));
  for (int i = 0; i < keys.size(); ++i) list[static_cast<std::size_t>(i)] = keys[i];
  const int longest = longest_run_of(s);
  std::vector<int> reshuffles = {kMaxReshuffle, 7};
  for (int n = 1; n < std::min(longest, 13); ++n) reshuffles.push_back(n);
  OrderFound best;
  Trial best_trial;
  for (const int reshuffle : reshuffles) {
    if (reshuffle >= longest && reshuffle != reshuffles.front()) continue;
    for (const Trial& t : trials_of(s, reshuffle)) {
      if (s.cancelled()) return failure(Code::kCancelled, "the search was stopped");
      OrderFound f =
          find_order(s.files, list, t, order_budget(t, keys.size()), threads, s.options.cancel);
      s.step();
      if (!f.order.empty() && (best.order.empty() || f.score > best.score)) {
        best = std::move(f);
        best_trial = t;
      }
      // Every position fits: no other kind or transposition would.
      if (all_fit(best)) break;
    }
    if (all_fit(best)) break;
  }
  if (best.order.empty()) return {};
  if (std::count(best.fits.begin(), best.fits.end(), false) != 0 && !s.cancelled()) {
    // Some position stood out too little: the best try again over more of the files.
    OrderFound again =
        find_order(s.files, list, best_trial, 4 * order_budget(best_trial, keys.size()), threads,
                   s.options.cancel);
    if (again.score > best.score) best = std::move(again);
  }
  std::vector<std::int32_t> found;
  for (const int i : best.order) found.push_back(list[static_cast<std::size_t>(i)]);
  const int misfits = static_cast<int>(std::count(best.fits.begin(), best.fits.end(), false));
  if (misfits == 1) {
    const auto at = std::find(best.fits.begin(), best.fits.end(), false) - best.fits.begin();
    out.misfit_key = best.order[static_cast<std::size_t>(at)] + 1;
    out.misfit_position = static_cast<int>(at) + 1;
  }
  out.misfits = misfits;
  out.keys = found;
  return make_keys(found, ordered);
}

// What a search stopped early had found: its best tries that decoded to text.
Error stopped(const Search& s, std::vector<Tried> tries, Recovery& out) {
  std::stable_sort(tries.begin(), tries.end(),
                   [](const Tried& a, const Tried& b) { return a.score > b.score; });
  for (const Tried& t : tries) {
    if (out.closest.size() >= 3 || t.verdict != run::NoiseVerdict::kText) break;
    out.closest.push_back(candidate_of(s, t));
  }
  return failure(Code::kCancelled, "the search was stopped");
}

// A coded file read whole into text.
Error read_whole(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return failure(Code::kInputOpen, "cannot open the input " + quoted(path), path,
                   IoResult::System(errno));
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      ::close(fd);
      return failure(Code::kReadFailed, "cannot read " + quoted(path), path, IoResult::System(err));
    }
    if (got == 0) break;
    text.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return {};
}

// The tries of kind, transposition and range on the records before the first run of equal
// lengths; kept are those that decode to text there, or all when none does.
Error tell_kinds(Search& s, const Keys& ordered, const std::vector<Trial>& first, int threads,
                 Recovery& out, std::vector<Trial>& kept) {
  // The records before the first run of equal lengths goes on decode alike under every
  // reshuffle interval: the kind, transposition and range are told there when they are enough.
  std::vector<Tried> tried(first.size());
  for (std::size_t i = 0; i < first.size(); ++i) tried[i].trial = first[i];
  const auto invariant = [](const CodedText& f) {
    return std::min(invariant_records(f.records), records_within(f, kTryBytes));
  };
  parallel(
      threads, tried.size(),
      [&](std::size_t i) {
        score_try(s, ordered, tried[i], invariant, false);
        s.step();
      },
      s);
  if (s.cancelled()) return stopped(s, tried, out);
  const bool told = std::any_of(tried.begin(), tried.end(), [](const Tried& t) {
    return t.verdict == run::NoiseVerdict::kText;
  });
  for (const Tried& t : tried) {
    if (!told || t.verdict == run::NoiseVerdict::kText) kept.push_back(t.trial);
  }
  return {};
}

// Each kept try under each reshuffle interval, scored on a longer part of the files, best first.
Error rank_intervals(Search& s, const Keys& ordered, const std::vector<Trial>& kept, int longest,
                     int threads, Recovery& out, std::vector<Tried>& full) {
  // Then each reshuffle interval the files tell apart, on a longer part of them.
  const int top = std::min(longest, kMaxReshuffle);
  for (const Trial& t : kept) {
    for (int n = 1; n <= top; ++n) {
      Tried x;
      x.trial = t;
      x.trial.reshuffle = n;
      x.reshuffle_high = n == top ? kMaxReshuffle : n;
      full.push_back(x);
    }
  }
  s.total = s.done + 2 * full.size() + 4;
  // A short interval that turns to noise where it parts from the longer ones is dropped first,
  // on a few lines after that place: a file with long runs of one length has many of them.
  std::vector<char> alive(full.size(), 1);
  parallel(
      threads, full.size(),
      [&](std::size_t i) {
        if (full[i].reshuffle_high != kMaxReshuffle) {
          alive[i] = alive_after_parting(s, ordered, full[i]) ? 1 : 0;
        }
        s.step();
      },
      s);
  if (s.cancelled()) return failure(Code::kCancelled, "the search was stopped");
  std::vector<Tried> living;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (alive[i] != 0) living.push_back(std::move(full[i]));
  }
  full = std::move(living);
  s.total = s.done + full.size() + 4;
  const auto longer = [](const CodedText& f) { return records_within(f, kTryBytes); };
  parallel(
      threads, full.size(),
      [&](std::size_t i) {
        score_try(s, ordered, full[i], longer, false);
        s.step();
      },
      s);
  if (s.cancelled()) return stopped(s, full, out);
  std::stable_sort(full.begin(), full.end(),
                   [](const Tried& a, const Tried& b) { return a.score > b.score; });
  return {};
}

// The best-ranked tries decoded whole, and what they tell.
Error judge_contenders(Search& s, const Keys& keys, const Keys& ordered,
                       const std::vector<Tried>& full, int threads, Recovery& out) {
  // The contenders, decoded whole: those that give the same text as the best are one answer,
  // and one whose text differs from the best's only where it is noise is no answer.
  const auto whole = [](const CodedText& f) { return f.records.size(); };
  std::vector<Tried> contenders;
  for (const Tried& t : full) {
    if (contenders.size() >= 8) break;
    if (t.verdict == run::NoiseVerdict::kNoise) continue;
    if (!contenders.empty() && contenders.front().verdict == run::NoiseVerdict::kText &&
        t.score < kContender * contenders.front().score) {
      continue;
    }
    contenders.push_back(t);
  }
  parallel(
      threads, contenders.size(),
      [&](std::size_t i) { score_try(s, ordered, contenders[i], whole, true); }, s);
  std::stable_sort(contenders.begin(), contenders.end(),
                   [](const Tried& a, const Tried& b) { return a.score > b.score; });
  if (contenders.empty() || contenders.front().verdict == run::NoiseVerdict::kNoise) {
    out.text = "no settings found: are these the keys of this file?";
    return {};
  }
  const Tried& best = contenders.front();
  std::vector<const Tried*> left = {&best};
  std::vector<const Tried*> alike = {&best};
  for (std::size_t i = 1; i < contenders.size(); ++i) {
    const Tried& t = contenders[i];
    if (t.plain == best.plain) {
      alike.push_back(&t);
    } else if (!noise_where_they_differ(best, t)) {
      left.push_back(&t);
    }
  }
  out.margin_score = best.score;
  // How sure: against the best try of another kind, transposition or range.
  for (const Tried& t : full) {
    if (t.trial.kind != best.trial.kind || t.trial.transpose != best.trial.transpose ||
        t.trial.low != best.trial.low || t.trial.high != best.trial.high) {
      out.next_score = std::max(t.score, 0.0);
      break;
    }
  }
  for (const Tried* t : left) out.candidates.push_back(candidate_of(s, *t));
  for (const Tried& t : contenders) out.closest.push_back(candidate_of(s, t));
  if (best.verdict == run::NoiseVerdict::kTooFew) {
    out.text = "too few characters to decide: " + std::to_string(contenders.size()) +
               " settings decode the files differently";
    out.candidates.clear();
    for (const Tried& t : contenders) out.candidates.push_back(candidate_of(s, t));
    return {};
  }
  if (left.size() == 1 && out.misfits > 1) {
    out.text = "settings found, but " + std::to_string(out.misfits) + " of " +
               std::to_string(keys.size()) +
               " keys fit no position: too few characters for the order of so many keys, or "
               "not the keys of these files";
    return {};
  }
  if (left.size() == 1) {
    out.found = true;
    out.config = settings_text(out.candidates.front().settings);
    out.text = "settings found: " + out.candidates.front().text;
    return {};
  }
  out.text = std::to_string(left.size()) +
             " settings decode the files differently and cannot be told apart";
  return {};
}

}  // namespace

Error recover(std::span<const std::string_view> coded, std::span<const std::string> names,
              const Keys& keys, Recovery& out, const RecoverOptions& options) {
  return guarded([&]() -> Error {
    out = Recovery{};
    if (Error e = keys.check(); !e.ok()) return e;
    Search s{options, {}, false, false, {0}, 0, {}};
    for (std::size_t i = 0; i < coded.size(); ++i) {
      s.files.push_back(read_coded_text(i < names.size() ? names[i] : "", coded[i]));
    }
    const bool negative = [&] {
      for (int i = 0; i < keys.size(); ++i) {
        if (keys[i] < 0) return true;
      }
      return false;
    }();
    // With negative keys the hash count can depend on the order: it is held to the order found.
    if (Error e = read_header_rules(s, keys, options.key_order && negative); !e.ok()) return e;
    const int threads = options.threads > 0
                            ? options.threads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int longest = longest_run_of(s);
    const std::vector<Trial> first = trials_of(s, kMaxReshuffle);
    s.total = first.size() * (options.key_order ? 2 : 1) + std::min(longest, kMaxReshuffle) + 8;

    Keys ordered = keys;
    if (options.key_order) {
      if (Error e = search_order(s, keys, ordered, out, threads); !e.ok()) return e;
      if (negative && s.header) {
        if (Error e = read_header_rules(s, ordered, false); !e.ok()) return e;
      }
    }
    if (s.cancelled()) return failure(Code::kCancelled, "the search was stopped");

    std::vector<Trial> kept;
    if (Error e = tell_kinds(s, ordered, first, threads, out, kept); !e.ok()) return e;
    std::vector<Tried> full;
    if (Error e = rank_intervals(s, ordered, kept, longest, threads, out, full); !e.ok()) {
      return e;
    }
    return judge_contenders(s, keys, ordered, full, threads, out);
  });
}

Error recover_files(const std::vector<std::string>& paths, const Keys& keys, Recovery& out,
                    const RecoverOptions& options) {
  return guarded([&]() -> Error {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const std::string& path : paths) {
      std::string text;
      if (Error e = read_whole(path, text); !e.ok()) return e;
      texts.push_back(std::move(text));
    }
    std::vector<std::string_view> views(texts.begin(), texts.end());
    return recover(views, paths, keys, out, options);
  });
}

}  // namespace marvesk5
