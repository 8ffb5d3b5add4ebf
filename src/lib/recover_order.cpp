// The order of the keys, found position by position.
//
// KEYS(1) alone chooses which key every draw advances, so once it is known the draws that each
// position of the bank makes are known too, and each position's key can be tried on its own:
// the characters it decodes under the right key are a text's, under any other key noise. The
// search tries each key as KEYS(1); under the right one some positions' tries stand out, under
// the others none. That is n tries of the first key and n^2 of the positions, instead of n!.
//
// With transposition, a character's place within its line depends on the draws of every
// position, so a position's draw is tried against every character of the line: the right one is
// among them, and the others are spread evenly, so the right key still stands out, less far.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "cipher/generators.h"
#include "cipher/notice.h"
#include "cipher/rules.h"
#include "format.h"
#include "lib/recover.h"

namespace marvesk5::detail::recovery {

namespace {

namespace rules = mv5::cipher::rules;
using mv5::cipher::NullNoticeSink;

// The least score of a key that fits its position: noise stays below it.
constexpr double kLeastFit = 6.0;

// One draw a position made: its range, and for a draw of the character pass the record and the
// position in it whose code it decodes (-1 for a draw of the position table).
struct Draw {
  std::int16_t range;
  std::int16_t at;
  std::uint32_t record;  // into the flattened records of all files
};

// The code that decoding gives for the coded code e under the draw R.
inline int decode_code(int e, int R, int LOCODE, int HICODE, int NRANGE) {
  int c = e;
  if (c > HICODE) c = mv5::kCodeQuestion;
  if (c < LOCODE) c = mv5::kCodeQuestion;
  const int s = c - LOCODE + 2 * NRANGE - R;
  const int m = s % NRANGE;  // truncated toward zero, as the record cipher's remainder
  return (m + LOCODE) & 0xFF;
}

void draw_value(int generator, std::int32_t& seed, std::int16_t range, std::int16_t& R,
                NullNoticeSink& sink) {
  switch (generator) {
    case 2:
      mv5::cipher::RANDJ2(seed, range, R, sink);
      break;
    case 3:
      mv5::cipher::RANDJ4(seed, range, R, sink);
      break;
    default:
      mv5::cipher::RANDJ3(seed, range, R, sink);
      break;
  }
}

struct Flat {
  std::vector<const Record*> records;
  std::vector<std::size_t> file_start;  // where each file's records start in `records`
  std::vector<std::size_t> file_end;
};

Flat flatten(const std::vector<CodedText>& files, std::uint64_t budget) {
  Flat flat;
  for (const CodedText& f : files) {
    flat.file_start.push_back(flat.records.size());
    std::uint64_t chars = 0;
    for (const Record& r : f.records) {
      if (chars >= budget) break;
      flat.records.push_back(&r);
      chars += static_cast<std::uint64_t>(std::max<int>(r.NCHAR, 0));
    }
    flat.file_end.push_back(flat.records.size());
  }
  return flat;
}

// The draws of every generator position under the selector seed `selector`.
std::vector<std::vector<Draw>> draws_by_position(const Flat& flat, std::int32_t selector, int NSIZE,
                                                 const Trial& trial) {
  std::vector<std::vector<Draw>> by(static_cast<std::size_t>(NSIZE - 1));
  NullNoticeSink sink;
  const int every = rules::reshuffle_every(static_cast<std::int16_t>(trial.reshuffle));
  const auto range_of_selector = rules::selector_range(static_cast<std::int16_t>(NSIZE));
  const auto NRANGE = static_cast<std::int16_t>(trial.high - trial.low + 1);
  for (std::size_t f = 0; f < flat.file_start.size(); ++f) {
    std::int32_t seed = selector;
    std::int16_t SHCNT = rules::kNoTable, SHLEN = rules::kNoTable;
    auto draw = [&](std::int16_t range, std::int16_t at, std::size_t record) {
      std::int16_t j = 1;
      mv5::cipher::RANDJ3(seed, range_of_selector, j, sink);
      by[static_cast<std::size_t>(j - 1)].push_back(
          {range, at, static_cast<std::uint32_t>(record)});
    };
    for (std::size_t i = flat.file_start[f]; i < flat.file_end[f]; ++i) {
      const std::int16_t NCHAR = flat.records[i]->NCHAR;
      if (NCHAR >= 2) {
        if (rules::step_counters(SHCNT, SHLEN, NCHAR, every).reshuffles) {
          for (int J = 0; J < NCHAR; ++J) draw(NCHAR, -1, i);
        }
      }
      for (int J = 0; J < NCHAR; ++J) draw(NRANGE, static_cast<std::int16_t>(J), i);
    }
  }
  return by;
}

// How well the key `seed` fits a position whose draws are `draws`.
double position_score(const Flat& flat, const std::vector<Draw>& draws, std::int32_t seed,
                      const Trial& trial) {
  const int generator = rules::generator_of(static_cast<std::int16_t>(trial.kind));
  const int NRANGE = trial.high - trial.low + 1;
  std::uint64_t counts[256] = {};
  NullNoticeSink sink;
  for (const Draw& d : draws) {
    std::int16_t R = 1;
    draw_value(generator, seed, d.range, R, sink);
    if (d.at < 0) continue;
    const Record& rec = *flat.records[d.record];
    if (!trial.transpose || rec.NCHAR < 2) {
      const auto e = static_cast<unsigned char>(rec.chars[static_cast<std::size_t>(d.at)]);
      ++counts[decode_code(e, R, trial.low, trial.high, NRANGE)];
    } else if (rec.NCHAR == 2) {
      // Two characters are always exchanged, whatever the table holds.
      const auto e = static_cast<unsigned char>(rec.chars[static_cast<std::size_t>(1 - d.at)]);
      ++counts[decode_code(e, R, trial.low, trial.high, NRANGE)];
    } else {
      for (const char ch : rec.chars) {
        ++counts[decode_code(static_cast<unsigned char>(ch), R, trial.low, trial.high, NRANGE)];
      }
    }
  }
  return text_score(counts, trial.low, trial.high);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// The keys of the positions for one selector: the best scores first, each key once.
OrderFound assign(const std::vector<std::vector<double>>& score, int selector, int n) {
  OrderFound found;
  const int positions = n - 1;
  struct Cell {
    double score;
    int position, key;
  };
  std::vector<Cell> cells;
  for (int p = 0; p < positions; ++p) {
    for (int k = 0; k < n; ++k) {
      if (k != selector) cells.push_back({score[p][k], p, k});
    }
  }
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.position != b.position) return a.position < b.position;
    return a.key < b.key;
  });
  std::vector<int> key_of(static_cast<std::size_t>(positions), -1);
  std::vector<bool> used(static_cast<std::size_t>(n), false);
  used[static_cast<std::size_t>(selector)] = true;
  for (const Cell& c : cells) {
    if (key_of[static_cast<std::size_t>(c.position)] >= 0 || used[static_cast<std::size_t>(c.key)])
      continue;
    key_of[static_cast<std::size_t>(c.position)] = c.key;
    used[static_cast<std::size_t>(c.key)] = true;
  }
  found.order.push_back(selector);
  found.fits.push_back(true);
  found.each.push_back(0);
  for (int p = 0; p < positions; ++p) {
    const int k = key_of[static_cast<std::size_t>(p)];
    const double s = score[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)];
    std::vector<double> others;
    for (int o = 0; o < n; ++o) {
      if (o != k && o != selector) others.push_back(score[static_cast<std::size_t>(p)][o]);
    }
    // A key fits when it stands far out of the position's other tries, which are noise.
    const double base = std::max(median(others), 0.0);
    const bool fits = s >= kLeastFit && s >= 2.5 * base + 4.0;
    found.order.push_back(k);
    found.fits.push_back(fits);
    found.each.push_back(s);
    found.score += std::max(s, 0.0);
  }
  return found;
}

// f(0..count-1) in up to `threads` threads; a cancel sets stop, and stop ends the work.
void run_parallel(int threads, int count, std::atomic<bool>& stop,
                  const std::function<bool()>& cancelled, const std::function<void(int)>& f) {
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next++; i < count && !stop; i = next++) {
      if (cancelled && cancelled()) {
        stop = true;
        return;
      }
      f(i);
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < std::min(threads, count); ++i) pool.emplace_back(work);
  work();
  for (std::thread& th : pool) th.join();
}

}  // namespace

OrderFound find_order(const std::vector<CodedText>& files, const std::vector<std::int32_t>& keys,
                      const Trial& trial, std::uint64_t budget, int threads,
                      const std::function<bool()>& cancelled) {
  const int n = static_cast<int>(keys.size());
  const Flat flat = flatten(files, budget);
  std::atomic<bool> stop{false};
  const int t = std::clamp(threads, 1, n);
  auto in_parallel = [&](int count, const std::function<void(int)>& f) {
    run_parallel(t, count, stop, cancelled, f);
  };
  auto scores_for = [&](int s, int positions) {
    const auto by = draws_by_position(flat, keys[static_cast<std::size_t>(s)], n, trial);
    std::vector<std::vector<double>> score(static_cast<std::size_t>(n - 1),
                                           std::vector<double>(static_cast<std::size_t>(n), 0));
    for (int p = 0; p < positions; ++p) {
      for (int k = 0; k < n; ++k) {
        if (k == s) continue;
        score[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] = position_score(
            flat, by[static_cast<std::size_t>(p)], keys[static_cast<std::size_t>(k)], trial);
      }
    }
    return score;
  };
  // Under a wrong KEYS(1) no position's key stands out: a few positions tell the right one.
  const int few = std::min(n - 1, 3);
  std::vector<double> first(static_cast<std::size_t>(n), 0);
  std::vector<double> standout(static_cast<std::size_t>(n), 0);
  in_parallel(n, [&](int s) {
    const auto score = scores_for(s, few);
    double sum = 0, most = 0;
    for (int p = 0; p < few; ++p) {
      const double m = std::max(0.0, *std::max_element(score[static_cast<std::size_t>(p)].begin(),
                                                       score[static_cast<std::size_t>(p)].end()));
      sum += m;
      most = std::max(most, m);
    }
    first[static_cast<std::size_t>(s)] = sum;
    standout[static_cast<std::size_t>(s)] = most;
  });
  if (stop) return {};
  // Where no key stands out under any first key, the trial's kind or transposition is not the
  // files': the whole bank is not worth trying.
  if (*std::max_element(standout.begin(), standout.end()) < kLeastFit) return {};
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return first[static_cast<std::size_t>(a)] > first[static_cast<std::size_t>(b)];
  });
  // The whole bank for the most likely first keys.
  const int tried = std::min(n, 2);
  std::vector<OrderFound> found(static_cast<std::size_t>(tried));
  for (int i = 0; i < tried && !stop; ++i) {
    const int s = order[static_cast<std::size_t>(i)];
    std::vector<std::vector<double>> score(static_cast<std::size_t>(n - 1),
                                           std::vector<double>(static_cast<std::size_t>(n), 0));
    const auto by = draws_by_position(flat, keys[static_cast<std::size_t>(s)], n, trial);
    in_parallel(n - 1, [&](int p) {
      for (int k = 0; k < n; ++k) {
        if (k == s) continue;
        score[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] = position_score(
            flat, by[static_cast<std::size_t>(p)], keys[static_cast<std::size_t>(k)], trial);
      }
    });
    found[static_cast<std::size_t>(i)] = assign(score, s, n);
  }
  if (stop) return {};
  OrderFound best;
  for (const OrderFound& f : found) {
    if (!f.order.empty() && (best.order.empty() || f.score > best.score)) best = f;
  }
  return best;
}

}  // namespace marvesk5::detail::recovery
