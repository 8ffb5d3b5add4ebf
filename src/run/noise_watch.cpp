#include "run/noise_watch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mv5::run {

namespace {

// The standard normal quantile of 1 - kNoiseAlpha, the bound of the collision test below.
constexpr double kWatchZ = 4.753424308822899;
// The end of a text block, scored alone: a tail this close to an even spread (in standard
// deviations of noise), or below this share of what the block as a whole gives for as many
// characters, may hold the start of the noise; the place is then looked for.
constexpr std::size_t kEnd = 512;
constexpr double kTailLooksNoise = 40;
constexpr double kTailShare = 0.75;
constexpr std::size_t kTailsKept = 4;
// The blocks after the place where the noise begins that are tested with it, where the whole
// rest is too long for the test (below).
constexpr std::uint64_t kNearBlocks = 4;

enum : std::uint8_t { kNone = 0, kText = 1, kNoise = 2, kTooFew = 3 };

// A share of the characters: how many, their pairs of equal codes beyond what an even spread
// gives (the chi-square statistic in another form), that excess's variance under an even spread
// (its pairs are independent two by two), and the codes seen.
struct Stats {
  std::uint64_t n = 0;
  double excess = 0;
  double var = 0;
  std::bitset<256> seen;

  void add(const Stats& o) {
    n += o.n;
    excess += o.excess;
    var += o.var;
    seen |= o.seen;
  }
  double z() const { return var > 0 ? excess / std::sqrt(var) : 0; }
};

// The codes seen are kept only where asked for (a block's whole share, not its tail).
Stats stats_of(const std::uint32_t* c, int LOCODE, int HICODE, bool seen = true) {
  Stats s;
  const double K = HICODE - LOCODE + 1;
  double same = 0;
  for (int k = LOCODE; k <= HICODE; ++k) {
    if (c[k] == 0) continue;
    s.n += c[k];
    if (seen) s.seen.set(static_cast<std::size_t>(k));
    same += 0.5 * static_cast<double>(c[k]) * (static_cast<double>(c[k]) - 1);
  }
  const double pairs = 0.5 * static_cast<double>(s.n) * (static_cast<double>(s.n) - 1);
  s.excess = same - pairs / K;
  s.var = pairs * (1 / K) * (1 - 1 / K);
  return s;
}

// The empty-code limits of noise_empty_limit() for 0..kWatchBlock characters, worked out once a
// range width by the occupancy distribution, one character at a time.
const std::vector<int>& empty_limits(int codes) {
  static std::mutex lock;
  static std::map<int, std::vector<int>> known;
  const std::lock_guard<std::mutex> hold(lock);
  std::vector<int>& out = known[codes];
  if (!out.empty()) return out;
  const double K = codes;
  std::vector<double> p(static_cast<std::size_t>(codes) + 1, 0.0);
  p[0] = 1.0;
  out.assign(kWatchBlock + 1, 0);
  for (std::size_t t = 0; t <= kWatchBlock; ++t) {
    if (t > 0) {
      const int top = t < static_cast<std::size_t>(codes) ? static_cast<int>(t) : codes;
      for (int m = top; m >= 1; --m) {
        const auto i = static_cast<std::size_t>(m);
        p[i] = p[i] * (m / K) + p[i - 1] * ((K - m + 1) / K);
      }
      p[0] = 0.0;
    }
    double tail = 0;
    int limit = 0;
    for (int seen = 0; seen <= codes; ++seen) {
      if (tail + p[static_cast<std::size_t>(seen)] > kNoiseAlpha) {
        limit = codes - seen;
        break;
      }
      tail += p[static_cast<std::size_t>(seen)];
    }
    out[t] = limit;
  }
  return out;
}

int empty_limit(std::uint64_t chars, int codes) {
  if (chars <= kWatchBlock) return empty_limits(codes)[chars];
  return noise_empty_limit(chars, codes);
}

// The verdict of the noise test on a share, by the collision form of the chi-square test.
NoiseTest test_of(const Stats& s, int K) {
  NoiseTest t;
  t.chars = s.n;
  t.codes = K;
  t.empty_codes = K - static_cast<int>(s.seen.count());
  if (t.empty_codes < 0) t.empty_codes = 0;
  if (K < 2 || s.n < noise_least_chars(K)) return t;
  // The chi-square statistic that the same excess gives, for the reports.
  t.chi_square = (K - 1) + 2 * s.excess * K / static_cast<double>(s.n);
  t.chi_limit = noise_chi_limit(K);
  t.empty_limit = empty_limit(s.n, K);
  if (s.z() > kWatchZ || t.empty_codes > t.empty_limit) {
    t.verdict = NoiseVerdict::kText;
  } else if (t.empty_codes >= kNoiseGap) {
    t.verdict = NoiseVerdict::kTooFew;
  } else {
    t.verdict = NoiseVerdict::kNoise;
  }
  return t;
}

// The counts of a block's codes in four tallies taken in turn, so that a run of one code does
// not wait on its own count at every byte; read out at the places asked for.
class Tallies {
 public:
  void add(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      ++t_[0][p[i]];
      ++t_[1][p[i + 1]];
      ++t_[2][p[i + 2]];
      ++t_[3][p[i + 3]];
      ++t_[0][p[i + 4]];
      ++t_[1][p[i + 5]];
      ++t_[2][p[i + 6]];
      ++t_[3][p[i + 7]];
    }
    for (; i + 4 <= n; i += 4) {
      ++t_[0][p[i]];
      ++t_[1][p[i + 1]];
      ++t_[2][p[i + 2]];
      ++t_[3][p[i + 3]];
    }
    for (; i < n; ++i) ++t_[0][p[i]];
  }
  // The counts of everything added so far, of the codes lo..hi.
  void sum(std::uint32_t* c, int lo = 0, int hi = 255) const {
    for (int k = lo; k <= hi; ++k) c[k] = t_[0][k] + t_[1][k] + t_[2][k] + t_[3][k];
  }

 private:
  std::uint32_t t_[4][256] = {};
};

void count(const unsigned char* p, std::size_t n, std::uint32_t* c) {
  std::uint32_t t[4][256] = {};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++t[0][p[i]];
    ++t[1][p[i + 1]];
    ++t[2][p[i + 2]];
    ++t[3][p[i + 3]];
  }
  for (; i < n; ++i) ++t[0][p[i]];
  for (int k = 0; k < 256; ++k) c[k] += t[0][k] + t[1][k] + t[2][k] + t[3][k];
}

// The empty lines (CR LF alone) from byte i of a block on.
std::uint16_t empty_lines_at(const unsigned char* p, std::size_t n, std::size_t i) {
  std::uint16_t k = 0;
  while (i + 1 < n && p[i] == '\r' && p[i + 1] == '\n') {
    ++k;
    i += 2;
  }
  return k;
}

// A block's verdict by the chi-square form of the test, as the whole file's (noise_test()),
// over the K codes of LOCODE..HICODE.
std::uint8_t block_verdict(const std::uint32_t* all, const Stats& whole, int LOCODE, int HICODE,
                           int K, double chi_limit) {
  if (K < 2 || whole.n < kNoiseMinChars) return kTooFew;
  const double expected = static_cast<double>(whole.n) / K;
  double sum = 0;
  for (int k = LOCODE; k <= HICODE; ++k) {
    const double d = all[k] - expected;
    sum += d * d;
  }
  const int empty = K - static_cast<int>(whole.seen.count());
  if (sum / expected > chi_limit || empty > empty_limit(whole.n, K)) return kText;
  if (empty < kNoiseGap) return kNoise;
  return kTooFew;
}

}  // namespace

struct NoiseWatch::Block {
  std::uint8_t verdict = kNone;
  bool ends_lf = false;
  std::uint16_t newlines = 0;
  std::uint16_t n = 0;
  // Empty lines at the block's start, and right after its first line end: no evidence of noise.
  std::uint16_t empty_at_start = 0;
  std::uint16_t empty_after_first = 0;
  float excess = 0;
  float var = 0;
};

struct NoiseWatch::Partial {
  std::string bytes = std::string(kWatchBlock, '\0');
  std::size_t filled = 0;
};

NoiseWatch::NoiseWatch(int LOCODE, int HICODE)
    : LOCODE_(LOCODE),
      HICODE_(HICODE),
      K_(HICODE - LOCODE + 1),
      chi_limit_(K_ >= 2 ? noise_chi_limit(K_) : 0) {}
NoiseWatch::~NoiseWatch() = default;

NoiseWatch::Block& NoiseWatch::block(std::uint64_t index) {
  if (index >= blocks_.size()) blocks_.resize(std::max<std::size_t>(index + 1, blocks_.size() * 2));
  return blocks_[index];
}

void NoiseWatch::add_at(std::string_view bytes, std::uint64_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  while (n > 0) {
    const std::uint64_t index = at / kWatchBlock;
    const std::size_t within = at % kWatchBlock;
    const std::size_t take = std::min(n, kWatchBlock - within);
    if (take == kWatchBlock) {
      judge(p, take, index);
    } else {
      std::string whole;
      {
        const std::lock_guard<std::mutex> hold(lock_);
        Partial& part = partials_[index];
        std::memcpy(part.bytes.data() + within, p, take);
        part.filled += take;
        if (part.filled == kWatchBlock) {
          whole = std::move(part.bytes);
          partials_.erase(index);
        }
      }
      if (!whole.empty()) {
        judge(reinterpret_cast<const unsigned char*>(whole.data()), whole.size(), index);
      }
    }
    p += take;
    n -= take;
    at += take;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  end_ = std::max(end_, at);
}

void NoiseWatch::add_slow(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  while (n > 0) {
    const std::uint64_t index = next_ / kWatchBlock;
    const std::size_t within = next_ % kWatchBlock;
    const std::size_t take = std::min(n, kWatchBlock - within);
    if (take == kWatchBlock) {
      judge(p, take, index);
    } else {
      if (!running_) {
        // A block begun by placed pieces goes on here.
        const std::lock_guard<std::mutex> hold(lock_);
        if (auto it = partials_.find(index); it != partials_.end()) {
          run_ = std::move(it->second.bytes);
          partials_.erase(it);
        }
        running_ = true;
      }
      std::memcpy(run_.data() + within, p, take);
      if (within + take == kWatchBlock) {
        judge(reinterpret_cast<const unsigned char*>(run_.data()), kWatchBlock, index);
        running_ = false;
      }
    }
    p += take;
    n -= take;
    next_ += take;
  }
}

void NoiseWatch::begin_placed() {
  if (!running_) return;
  const std::size_t within = next_ % kWatchBlock;
  const std::lock_guard<std::mutex> hold(lock_);
  Partial& part = partials_[next_ / kWatchBlock];
  std::memcpy(part.bytes.data(), run_.data(), within);
  part.filled += within;
  running_ = false;
  run_.assign(kWatchBlock, '\0');
}

void NoiseWatch::end_placed(std::uint64_t end) {
  next_ = end;
  running_ = false;
}

void NoiseWatch::finish() {
  end_ = std::max(end_, next_);
  if (running_ && next_ % kWatchBlock != 0) {
    judge(reinterpret_cast<const unsigned char*>(run_.data()), next_ % kWatchBlock,
          next_ / kWatchBlock);
  }
  running_ = false;
  std::map<std::uint64_t, Partial> left;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    left.swap(partials_);
  }
  // Only the last block is short; its bytes run from its start to the end of the stream.
  for (auto& [index, part] : left) {
    const std::uint64_t start = index * kWatchBlock;
    const std::size_t size = end_ > start ? std::min<std::size_t>(end_ - start, kWatchBlock) : 0;
    if (size > 0) judge(reinterpret_cast<const unsigned char*>(part.bytes.data()), size, index);
  }
  fold();
}

void NoiseWatch::judge(const unsigned char* p, std::size_t n, std::uint64_t index) {
  // One pass over the block, its counts read out before the tail and at the end; the tail is
  // scored by the codes of the range only.
  std::uint32_t tail[256];
  std::uint32_t all[256];
  const std::size_t head_n = std::min(n, kEnd);
  const std::size_t tail_at = n > 2 * kEnd ? n - kEnd : head_n;
  Tallies tallies;
  tallies.add(p, tail_at);
  tallies.sum(tail, LOCODE_, HICODE_);
  tallies.add(p + tail_at, n - tail_at);
  tallies.sum(all);
  for (int k = LOCODE_; k <= HICODE_; ++k) tail[k] = all[k] - tail[k];
  const Stats whole = stats_of(all, LOCODE_, HICODE_);

  Block b;
  b.verdict = block_verdict(all, whole, LOCODE_, HICODE_, K_, chi_limit_);
  b.ends_lf = p[n - 1] == '\n';
  b.empty_at_start = empty_lines_at(p, n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '\n') {
      b.empty_after_first = empty_lines_at(p, n, i + 1);
      break;
    }
  }
  b.newlines = static_cast<std::uint16_t>(all[static_cast<unsigned char>('\n')]);
  b.n = static_cast<std::uint16_t>(whole.n);
  b.excess = static_cast<float>(whole.excess);
  b.var = static_cast<float>(whole.var);

  // A block where text and noise may meet keeps its bytes, to find the place once the text's
  // own spread of codes is known: a text block whose tail is close to an even spread (the last
  // few such, by place), and a block of noise that follows text.
  bool noisy_tail = false;
  if (b.verdict == kText) {
    // Far from an even spread, or much nearer to it than the block as a whole: for the same
    // spread of codes the score grows as the number of characters.
    const double z = stats_of(tail, LOCODE_, HICODE_, false).z();
    noisy_tail = z < kTailLooksNoise ||
                 (n > kEnd &&
                  z < kTailShare * whole.z() * static_cast<double>(kEnd) / static_cast<double>(n));
  }

  const std::lock_guard<std::mutex> hold(lock_);
  for (int k = 0; k < 256; ++k) total32_[k] += all[k];
  if (b.verdict == kText) {
    for (int k = 0; k < 256; ++k) text32_[k] += all[k];
    text_end_ = std::max<std::uint64_t>(text_end_, (index + 1) * kWatchBlock);
  }
  if (noisy_tail) {
    tails_[index].assign(reinterpret_cast<const char*>(p), n);
    if (tails_.size() > kTailsKept) tails_.erase(tails_.begin());
  }
  // A block of noise right after text (or after a block not judged yet) may begin with the
  // last lines of that text; one after noise is no place where the text ends.
  if (b.verdict != kText) {
    heads_.erase(index + 1);
    const bool after_text =
        index > 0 && (index - 1 >= blocks_.size() || blocks_[index - 1].verdict == kNone ||
                      blocks_[index - 1].verdict == kText);
    if (after_text) heads_[index].assign(reinterpret_cast<const char*>(p), n);
  }
  if (b.verdict == kTooFew) weak_[index] = whole.seen;
  block(index) = b;
  if (++unfolded_ == kFoldEvery) fold();
}

void NoiseWatch::fold() {
  for (int k = 0; k < 256; ++k) total_.of[k] += total32_[k];
  // Only the range's codes of the text are asked for (place_in()).
  for (int k = LOCODE_; k <= HICODE_; ++k) text_.of[k] += text32_[k];
  std::memset(total32_, 0, sizeof total32_);
  std::memset(text32_, 0, sizeof text32_);
  unfolded_ = 0;
}

// Where the noise begins in a block's bytes: after the line where the running score of the
// characters is highest, each scored by the log of its code's share in the text against an even
// spread (positive for a text's common codes, below zero on the whole for noise).
NoiseWatch::Place NoiseWatch::place_in(const std::string& bytes) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  Place out;
  std::uint32_t model[256] = {};
  count(p, std::min(n, kEnd), model);
  for (int k = LOCODE_; k <= HICODE_; ++k) {
    model[k] = 8 * model[k] + static_cast<std::uint32_t>(text_.of[k]);
  }
  // Scored first by the codes of every block judged text (which may hold this block's noise
  // too) and, weighed more, of this block's head, then again by those of the text found before the
  // place, until the place stays.
  for (int round = 0; round < 4; ++round) {
    std::uint64_t model_n = 0;
    for (int k = LOCODE_; k <= HICODE_; ++k) model_n += model[k];
    double w[256] = {};
    for (int k = LOCODE_; k <= HICODE_; ++k) {
      w[k] = std::log((model[k] + 0.5) / (static_cast<double>(model_n) + 0.5 * K_) * K_);
    }
    Place found;
    double score = 0;
    double best = 0;
    std::uint32_t lines = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = p[i];
      if (c == '\n') {
        ++lines;
        if (score >= best) {
          best = score;
          found.at = i + 1;
          found.lines_before = lines;
        }
      } else if (c >= LOCODE_ && c <= HICODE_) {
        score += w[c];
      }
    }
    if (round > 0 && found.at == out.at) break;
    out = found;
    std::memset(model, 0, sizeof model);
    count(p, out.at, model);
    std::uint64_t text_n = 0;
    for (int k = LOCODE_; k <= HICODE_; ++k) text_n += model[k];
    if (text_n < 64) break;
  }
  return out;
}

// A block barely judged text, alone among noise, is noise that came out uneven by chance: the
// text ends at a block judged text clearly, or at the block right after one.
bool NoiseWatch::clearly_text(std::uint64_t i) const {
  const Block& b = blocks_[i];
  return b.verdict == kText && b.var > 0 &&
         b.excess / std::sqrt(static_cast<double>(b.var)) >= kTailLooksNoise;
}

// The last block of the text among the first count (UINT64_MAX: none).
std::uint64_t NoiseWatch::last_text_block(std::uint64_t count) const {
  for (std::uint64_t i = std::min<std::uint64_t>(count, blocks_.size()); i-- > 0;) {
    if (blocks_[i].verdict == kText && (i == 0 || clearly_text(i) || clearly_text(i - 1))) return i;
  }
  return UINT64_MAX;
}

NoiseOnset NoiseWatch::onset() const {
  NoiseOnset out;
  const std::uint64_t count = (end_ + kWatchBlock - 1) / kWatchBlock;
  const std::uint64_t T = last_text_block(count);
  if (T == UINT64_MAX) return out;
  if (T + 1 >= count && tails_.count(T) == 0) return out;
  // The block where the noise begins, and the line ends of it before that place.
  std::uint64_t at_block = T + 1;
  std::uint64_t lines_before = blocks_[T].ends_lf
                                   ? blocks_[T + 1 < count ? T + 1 : T].empty_at_start
                                   : 1 + blocks_[T + 1 < count ? T + 1 : T].empty_after_first;
  Stats after;
  std::uint64_t rest_from = T + 1;
  // The place is looked for over the bytes kept of the last text block and of the block after
  // it, together: the noise may begin anywhere in the one or in the first lines of the other.
  const auto tail = tails_.find(T);
  const auto head = T + 1 < count ? heads_.find(T + 1) : heads_.end();
  const bool has_tail = tail != tails_.end();
  const bool has_head = head != heads_.end();
  if (has_tail || has_head) {
    std::string span = has_tail ? tail->second : std::string();
    const std::size_t tail_n = span.size();
    if (has_head) span += head->second;
    const Place place = place_in(span);
    // Not placed where the text runs to the end of the last text block, or where the noise
    // begins with the block after it (the line ends there are known from its summary).
    const bool placed =
        has_tail ? (place.at < tail_n || (has_head && place.at < span.size())) : place.at > 0;
    if (placed) {
      at_block = has_tail ? T : T + 1;
      lines_before = place.lines_before;
      // What follows the place is tested block by block, as the blocks after it are.
      const bool in_tail = place.at < tail_n;
      const std::size_t block_end = in_tail ? tail_n : span.size();
      std::uint32_t rest[256] = {};
      run::count(reinterpret_cast<const unsigned char*>(span.data()) + place.at,
                 block_end - place.at, rest);
      after = stats_of(rest, LOCODE_, HICODE_);
      rest_from = in_tail ? T + 1 : T + 2;
    }
  }
  // The first blocks after the place, and whether every block after it is noise by itself.
  Stats near = after;
  bool each_noise = true;
  for (std::uint64_t i = rest_from; i < count && i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    Stats s;
    s.n = b.n;
    s.excess = b.excess;
    s.var = b.var;
    if (auto it = weak_.find(i); it != weak_.end()) {
      s.seen = it->second;
    } else {
      s.seen.set();
    }
    after.add(s);
    if (i < rest_from + kNearBlocks) near.add(s);
    if (i + 1 < count && b.verdict != kNoise && (b.verdict != kText || clearly_text(i))) {
      each_noise = false;
    }
  }
  out.after = test_of(after, K_);
  // Decoded noise is not quite even: over many blocks its small lean adds up past the test's
  // bound. Where every block after the place is noise by itself, the noise begins there if the
  // first blocks after it are noise together.
  if (out.after.verdict != NoiseVerdict::kNoise && each_noise) {
    const NoiseTest first = test_of(near, K_);
    if (first.verdict == NoiseVerdict::kNoise) out.after = first;
  }
  if (out.after.verdict != NoiseVerdict::kNoise) return out;
  std::uint64_t lines = 0;
  for (std::uint64_t i = 0; i < at_block; ++i) lines += blocks_[i].newlines;
  out.found = true;
  out.line = lines + lines_before + 1;
  out.text_lines = out.line - 1;
  return out;
}

}  // namespace mv5::run
