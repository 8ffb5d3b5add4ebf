#include "run/parallel.h"

#include <cassert>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cipher/fast_cipher.h"
#include "cipher/jump.h"
#include "files/coded_record.h"
#include "recio/units.h"

namespace mv5::run {

using recio::IoResult;

namespace {

// A block holds at most this many bytes of record data and this many records, so that two
// blocks in flight (one being transformed while the other is read and put out) stay within a
// few tens of MiB whatever the input and the number of threads.
constexpr std::size_t kBlockBytes = 4u << 20;
constexpr std::int16_t kNoTable = 9999;

struct Record {
  std::uint32_t in = 0;   // its characters in Block::in
  std::uint32_t out = 0;  // its output record in Block::out, followed by its line end
  std::int16_t NCHAR = 0;
};

struct Segment {
  std::size_t first = 0, last = 0;  // records [first, last) of the block
  std::uint64_t draw_begin = 0;     // draws of the block before its first record
  std::uint64_t draws = 0;
  std::int16_t SHCNT = kNoTable, SHLEN = kNoTable;  // the table's counters before it
  int touched = 0;                                  // POSTAB(1..touched) are its own at its end
  bool reshuffles = false;
  bool passes = false;                // it makes a draw of the character pass
  std::vector<std::uint32_t> counts;  // uses of each key within the segment
  cipher::KeyBank bank;
  cipher::CipherState state;
  std::int32_t selector_end = 0;
};

// The part of the run that links the blocks: the transposition counters as the first pass
// sees them, kept one block ahead of the transformation.
struct Counters {
  std::int16_t SHCNT = kNoTable;
  std::int16_t SHLEN = kNoTable;
};

struct Block {
  std::unique_ptr<unsigned char[]> in;
  // The output records as a file holds them, each followed by CR LF, so that without echoes
  // they go out in one piece.
  std::unique_ptr<char[]> out;
  std::size_t in_used = 0;
  std::size_t out_used = 0;
  std::vector<Record> records;
  std::vector<Segment> segments;
  IoResult end;  // how reading stopped: ok (the block is full), the end, or a failure
  // From the first pass: the transposition counters before the block, the selector KEYS(1)
  // that the block is taken to begin from, and whether its segments' uses are counted from it.
  Counters counters_before;
  std::int32_t selector0 = 0;
  bool counted = false;
  // The outcome of putting the block out.
  IoResult written;
  bool on_output = false;
};

class NoNotices final : public cipher::NoticeSink {
 public:
  // A jumpable bank never meets a reset, so no notice can come; the engine checks the bank.
  void notice(cipher::Notice, std::int16_t, std::int16_t) override { assert(false); }
};

// Runs f in a thread of its own; or here and now when the system has no thread to give, which
// only makes the run slower.
template <typename F>
std::thread start(F f) {
  try {
    return std::thread(f);
  } catch (const std::system_error&) {
    f();
    return {};
  }
}

// Threads kept for the whole run, so that the two parallel steps of every block do not start
// and join a thread per segment. run(n, fn) calls fn(0), ..., fn(n - 1) at once, fn(0) in the
// calling thread, and returns when all have returned; calls beyond the threads there are (when
// the system gave fewer) are made in the calling thread after its own. One caller at a time.
class Workers {
 public:
  explicit Workers(std::size_t threads) {
    for (std::size_t k = 1; k < threads; ++k) {
      try {
        threads_.emplace_back([this, k] { serve(k); });
      } catch (const std::system_error&) {
        break;  // fewer threads: the run is only slower
      }
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    {
      const std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    go_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  template <typename F>
  void run(std::size_t n, F& fn) {
    const std::size_t here = threads_.size() + 1;  // calls made at once
    {
      const std::lock_guard<std::mutex> lock(m_);
      job_ = [&fn](std::size_t k) { fn(k); };
      calls_ = n;
      pending_ = (n < here ? n : here) - (n > 0 ? 1 : 0);
      ++generation_;
    }
    go_.notify_all();
    if (n > 0) fn(0);
    for (std::size_t k = here; k < n; ++k) fn(k);
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  void serve(std::size_t k) {
    std::uint64_t seen = 0;
    for (;;) {
      std::function<void(std::size_t)> job;
      {
        std::unique_lock<std::mutex> lock(m_);
        go_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        if (k >= calls_) continue;
        job = job_;
      }
      job(k);
      const std::lock_guard<std::mutex> lock(m_);
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex m_;
  std::condition_variable go_, done_;
  std::function<void(std::size_t)> job_;
  std::size_t calls_ = 0;
  std::size_t pending_ = 0;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

IoResult put_echo(recio::RecordSink& echo, char* room, const unsigned char* chars, int shown) {
  room[0] = ' ';
  std::memcpy(room + 1, chars, static_cast<std::size_t>(shown));
  return echo.put_record(std::string_view(room, static_cast<std::size_t>(shown) + 1));
}

// The first pass's notes on one record.
struct Planned {
  std::uint64_t draws;
  int resets;  // 0: the record keeps the table; else the entries it resets
  std::int16_t SHCNT, SHLEN;
  bool reshuffled;
};

class Engine {
 public:
  Engine(RunContext& ctx, recio::RecordSink& out, recio::RecordSink* echo, int threads,
         std::size_t block_bytes)
      : block_bytes_(block_bytes),
        // Each record counts as 16 bytes besides its characters, which bounds the index of a
        // block of empty lines as its characters bound any other.
        block_records_(block_bytes / 16 + 1),
        // The fewest draws worth a thread of their own: some 1/64 of a full block's draws.
        min_segment_draws_(block_bytes / 64 + 1),
        ctx_(ctx),
        setup_(cipher_setup(ctx.cfg, ctx.MODE)),
        out_(out),
        echo_in_(echo != nullptr && ctx.cfg.ECHOIN == 'Y' ? echo : nullptr),
        echo_out_(echo != nullptr && ctx.cfg.ECHOUT == 'Y' ? echo : nullptr),
        threads_(threads),
        encoding_(ctx.MODE == 'E'),
        counting_(static_cast<std::size_t>(threads > 1 ? threads : 1)),
        transforming_(static_cast<std::size_t>(threads > 1 ? threads : 1)) {
    const std::int16_t KIND = ctx.cipher.KIND;
    kind_ = KIND > 3 ? KIND % 3 + 1 : (KIND == 2 || KIND == 3 ? KIND : 1);
    every_ = setup_.NSHUF == 0 ? 1 : setup_.NSHUF < 0 ? -setup_.NSHUF : setup_.NSHUF;
    counters_.SHCNT = ctx.cipher.trans.SHCNT;
    counters_.SHLEN = ctx.cipher.trans.SHLEN;
    selector_ = ctx.bank.KEYS[1];
    nsize_ = ctx.bank.NSIZE;
  }

  LoopResult run(recio::RecordSource& in);

 private:
  void read(Block& b, recio::RecordSource& in);
  template <typename Source>
  void read_from(Block& b, Source& in);
  void plan(Block& b, bool single, Counters& counters, std::vector<Planned>& notes);
  void prepare(Block& b);
  void count(Block& b, Workers& workers);
  void transform(Block& b);
  bool transform_split(Block& b);
  void transform_segment(Block& b, Segment& s);
  IoResult put_out(const Block& b, bool& on_output);

  const std::size_t block_bytes_;
  const std::size_t block_records_;
  const std::uint64_t min_segment_draws_;
  RunContext& ctx_;
  const cipher::CipherSetup setup_;
  recio::RecordSink& out_;
  recio::RecordSink* echo_in_;
  recio::RecordSink* echo_out_;
  int threads_;
  bool encoding_;
  int kind_ = 1;
  int every_ = 1;
  // The first pass's side: the counters and the selector as the blocks planned so far leave
  // them, and its notes on the records of a block.
  Counters counters_;
  std::int32_t selector_ = 0;
  std::int16_t nsize_ = 0;
  std::vector<Planned> planned_;
  Workers counting_;
  // The transformation's side, and its notes when it plans a block again.
  Workers transforming_;
  std::vector<Planned> replanned_;
};

void Engine::read(Block& b, recio::RecordSource& in) {
  // A file unit's records are read by direct calls, mostly inlined.
  if (auto* const file = dynamic_cast<recio::FileUnit*>(&in)) {
    read_from(b, *file);
  } else {
    read_from(b, in);
  }
}

template <typename Source>
void Engine::read_from(Block& b, Source& in) {
  if (!b.in) {
    // Left uninitialised: every byte is written before it is read, and zeroing two fresh
    // buffers of megabytes would hold up the first blocks.
    b.in = std::make_unique_for_overwrite<unsigned char[]>(block_bytes_ + kLineSize);
    b.out = std::make_unique_for_overwrite<char[]>(block_bytes_ + kLineSize + 5 * block_records_);
    b.records.reserve(block_records_);
  }
  b.in_used = 0;
  b.out_used = 0;
  b.records.clear();
  b.segments.clear();
  b.end = IoResult::Ok();
  while (b.in_used + 16 * b.records.size() <= block_bytes_) {
    std::string_view line;
    IoResult r = in.next_record(line);
    if (!r.ok()) {
      b.end = r;
      return;
    }
    Record rec;
    rec.in = static_cast<std::uint32_t>(b.in_used);
    unsigned char* LINE = b.in.get() + b.in_used;
    if (encoding_) {
      rec.NCHAR = files::fast::read_plain(line, LINE);
    } else {
      r = files::fast::read_coded(line, LINE, rec.NCHAR);
      if (!r.ok()) {
        b.end = r;
        return;
      }
    }
    const std::size_t n = rec.NCHAR > 0 ? static_cast<std::size_t>(rec.NCHAR) : 0;
    rec.out = static_cast<std::uint32_t>(b.out_used);
    b.in_used += n;
    b.out_used += n + (encoding_ ? 3 : 0) + 2;
    b.records.push_back(rec);
  }
}

// The first pass: the draws of every record, and the segments.
void Engine::plan(Block& b, bool single, Counters& counters, std::vector<Planned>& notes) {
  b.segments.clear();
  const std::size_t count = b.records.size();
  std::uint64_t total = 0;
  notes.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int n = b.records[i].NCHAR;
    Planned& p = notes[i];
    p.SHCNT = counters.SHCNT;
    p.SHLEN = counters.SHLEN;
    p.resets = 0;
    p.reshuffled = false;
    std::uint64_t d = n >= 1 ? static_cast<std::uint64_t>(n) : 0;
    if (n >= 2) {
      // SHUFFL's counters, step by step.
      if (counters.SHCNT == kNoTable) {
        counters.SHCNT = -1;
        counters.SHLEN = static_cast<std::int16_t>(n);
        p.resets = kLineSize;
      }
      if (n != counters.SHLEN) {
        counters.SHCNT = -1;
        counters.SHLEN = static_cast<std::int16_t>(n);
        p.resets = n;
      }
      ++counters.SHCNT;
      if (counters.SHCNT % every_ == 0) {
        d += static_cast<std::uint64_t>(n);
        p.reshuffled = true;
      }
    }
    p.draws = d;
    total += d;
  }

  // Segments of about equal draws, each after the first beginning at a record that resets the
  // table, so that none needs the table that the one before it leaves. The counts take the
  // character pass to run over the whole record; a code 10 or 13, which no line read by the file
  // line rules holds, would end it early, and transform() finds that out and starts again.
  int wanted = 1;
  if (threads_ > 1 && !single) {
    std::uint64_t w = total / min_segment_draws_ + 1;
    if (w > static_cast<std::uint64_t>(threads_)) w = static_cast<std::uint64_t>(threads_);
    wanted = static_cast<int>(w);
  }
  const std::uint64_t target = total / static_cast<std::uint64_t>(wanted) + 1;
  std::uint64_t at = 0;
  b.segments.reserve(static_cast<std::size_t>(wanted));
  for (std::size_t i = 0; i < count; ++i) {
    const Planned& p = notes[i];
    const bool start = i == 0 || (static_cast<int>(b.segments.size()) < wanted && p.resets != 0 &&
                                  at >= target * b.segments.size());
    if (start) {
      if (!b.segments.empty()) b.segments.back().last = i;
      Segment& s = b.segments.emplace_back();
      s.first = i;
      s.draw_begin = at;
      s.SHCNT = p.SHCNT;
      s.SHLEN = p.SHLEN;
      // The first segment goes on from the exact table of the run.
      s.touched = i == 0 ? kLineSize : 0;
    }
    Segment& s = b.segments.back();
    if (p.resets > s.touched) s.touched = p.resets;
    if (p.reshuffled) s.reshuffles = true;
    if (b.records[i].NCHAR >= 1) s.passes = true;
    s.draws += p.draws;
    at += p.draws;
  }
  if (!b.segments.empty()) b.segments.back().last = count;
}

void Engine::transform_segment(Block& b, Segment& s) {
  NoNotices none;
  auto cipher = std::make_unique<cipher::FastCipher>(setup_, s.state, s.bank, none);
  for (std::size_t i = s.first; i < s.last; ++i) {
    const Record& rec = b.records[i];
    const std::size_t n = rec.NCHAR > 0 ? static_cast<std::size_t>(rec.NCHAR) : 0;
    // The record is transformed where it goes out; the input stays as read, for the echo and
    // for a block that must be transformed again.
    char* const out = b.out.get() + rec.out;
    char* const chars = encoding_ ? out + 3 : out;
    std::memcpy(chars, b.in.get() + rec.in, n);
    cipher->transform(reinterpret_cast<unsigned char*>(chars), rec.NCHAR);
    if (encoding_) files::fast::count_field(rec.NCHAR, out);  // a plain NCHAR is 0..80
    chars[n] = '\r';
    chars[n + 1] = '\n';
  }
  s.selector_end = s.bank.KEYS[1];
}

// The first pass over a block, in file order and one block ahead of the transformation: its
// plan, and the uses of each key in each segment but the last, counted from the selector that
// the blocks before it are planned to leave.
void Engine::prepare(Block& b) {
  b.counters_before = counters_;
  plan(b, false, counters_, planned_);
  b.selector0 = selector_;
  std::uint64_t draws = 0;
  for (const Segment& s : b.segments) draws += s.draws;
  count(b, counting_);
  selector_ = cipher::selector_after(selector_, draws);
}

void Engine::count(Block& b, Workers& workers) {
  const std::size_t S = b.segments.size();
  b.counted = true;
  if (S < 2) return;
  const std::int16_t NSIZE = nsize_;
  auto count_one = [&](std::size_t k) {
    Segment& s = b.segments[k];
    s.counts.assign(static_cast<std::size_t>(NSIZE) + 1, 0);
    (void)cipher::count_uses(cipher::selector_after(b.selector0, s.draw_begin), s.draws, NSIZE,
                             s.counts.data());
  };
  workers.run(S - 1, count_one);
}

// Transform a block, in parallel when it has more than one segment, and leave the run's state
// (key bank, KIND, R, position table) as one thread would have left it.
void Engine::transform(Block& b) {
  const cipher::KeyBank bank = ctx_.bank;
  const cipher::CipherState state = ctx_.cipher;
  // A block before this one made other draws than its plan (see transform_split()): the uses
  // are counted again from the selector it really left.
  if (b.selector0 != bank.KEYS[1]) {
    b.selector0 = bank.KEYS[1];
    count(b, transforming_);
  }
  if (transform_split(b)) return;
  // A segment made other draws than its plan, so a later segment began from a wrong bank: the
  // block again, in one segment from the state before it.
  ctx_.bank = bank;
  ctx_.cipher = state;
  Counters counters = b.counters_before;
  plan(b, true, counters, replanned_);
  b.selector0 = bank.KEYS[1];
  (void)transform_split(b);
}

// Transform the planned segments; false when a segment's draws differ from the plan.
bool Engine::transform_split(Block& b) {
  cipher::KeyBank& bank = ctx_.bank;
  cipher::CipherState& state = ctx_.cipher;
  const std::size_t S = b.segments.size();
  if (S == 0) return true;
  for (Segment& s : b.segments) {
    s.bank = bank;
    s.state = state;
    s.state.trans.SHCNT = s.SHCNT;
    s.state.trans.SHLEN = s.SHLEN;
  }
  const std::int32_t selector0 = bank.KEYS[1];
  assert(selector0 == b.selector0 && b.counted);
  if (S == 1) {
    transform_segment(b, b.segments[0]);
  } else {
    const std::int16_t NSIZE = bank.NSIZE;
    // Each segment finds its first bank from the block's first bank and the uses of each key
    // in the segments before it.
    auto transform_one = [&](std::size_t k) {
      Segment& s = b.segments[k];
      if (k > 0) {
        s.bank.KEYS[1] = cipher::selector_after(selector0, s.draw_begin);
        for (int p = 2; p <= NSIZE; ++p) {
          std::uint64_t m = 0;
          for (std::size_t j = 0; j < k; ++j) {
            m += b.segments[j].counts[static_cast<std::size_t>(p)];
          }
          s.bank.KEYS[p] = cipher::key_after(bank.KEYS[p], m, kind_);
        }
      }
      transform_segment(b, s);
    };
    transforming_.run(S, transform_one);
    for (const Segment& s : b.segments) {
      if (s.selector_end != cipher::selector_after(selector0, s.draw_begin + s.draws)) return false;
    }
  }

  // The run's state after the block: the last segment's bank; the table's entries from the
  // segment that last set them; R and the reshuffle's R from the last segment that drew them.
  const Segment& last = b.segments.back();
  const std::int16_t KIND0 = state.KIND;
  bank = last.bank;
  cipher::Transposition trans = b.segments[0].state.trans;
  state.R = b.segments[0].state.R;
  state.KIND = b.segments[0].state.KIND;
  for (std::size_t k = 1; k < S; ++k) {
    const Segment& s = b.segments[k];
    for (int i = 1; i <= s.touched; ++i) trans.POSTAB[i] = s.state.trans.POSTAB[i];
    if (s.reshuffles) trans.R = s.state.trans.R;
    if (s.passes) state.R = s.state.R;
    if (s.state.KIND != KIND0) state.KIND = s.state.KIND;
  }
  trans.SHCNT = last.state.trans.SHCNT;
  trans.SHLEN = last.state.trans.SHLEN;
  state.trans = trans;
  return true;
}

IoResult Engine::put_out(const Block& b, bool& on_output) {
  on_output = true;
  if (echo_in_ == nullptr && echo_out_ == nullptr && out_.takes_laid_out_records()) {
    return out_.put_laid_out(std::string_view(b.out.get(), b.out_used));
  }
  char room[files::fast::kRecordRoom];
  for (const Record& rec : b.records) {
    const int shown = rec.NCHAR > 0 ? rec.NCHAR : 0;
    const char* out = b.out.get() + rec.out;
    IoResult r;
    if (echo_in_ != nullptr) {
      r = put_echo(*echo_in_, room, b.in.get() + rec.in, shown);
      if (!r.ok()) return r;
    }
    const char* chars = encoding_ ? out + 3 : out;
    if (echo_out_ != nullptr) {
      r = put_echo(*echo_out_, room, reinterpret_cast<const unsigned char*>(chars), shown);
      if (!r.ok()) return r;
    }
    r = out_.put_record(
        std::string_view(out, static_cast<std::size_t>(shown) + (encoding_ ? 3 : 0)));
    if (!r.ok()) return r;
    if (echo_in_ != nullptr && echo_out_ != nullptr) {
      r = echo_in_->put_record(" ");
      if (!r.ok()) return r;
    }
  }
  return IoResult::Ok();
}

LoopResult Engine::run(recio::RecordSource& in) {
  // Four blocks in a ring: while block i is read here, block i-1 is planned and counted, block
  // i-2 transformed and block i-3 put out, each in a thread of its own. Reading, planning and
  // putting out stay in file order, and a block is transformed only after the one before it,
  // whose final state it starts from.
  constexpr long kRing = 4;
  std::unique_ptr<Block> ring[kRing];
  for (auto& b : ring) b = std::make_unique<Block>();
  long last = -1;  // the block at which the input ended or failed
  auto at = [&](long k) -> Block* {
    return k >= 0 && (last < 0 || k <= last) ? ring[k % kRing].get() : nullptr;
  };
  for (long i = 0;; ++i) {
    Block* reading = last < 0 ? ring[i % kRing].get() : nullptr;
    Block* preparing = at(i - 1);
    Block* transforming = at(i - 2);
    Block* writing = at(i - 3);
    if (writing == nullptr && transforming == nullptr && preparing == nullptr &&
        reading == nullptr) {
      return {};
    }
    std::thread preparer, transformer, writer;
    if (preparing != nullptr) preparer = start([this, preparing] { prepare(*preparing); });
    if (transforming != nullptr) {
      transformer = start([this, transforming] { transform(*transforming); });
    }
    if (writing != nullptr) {
      writer = start([this, writing] { writing->written = put_out(*writing, writing->on_output); });
    }
    if (reading != nullptr) {
      read(*reading, in);
      if (!reading->end.ok()) last = i;
    }
    if (preparer.joinable()) preparer.join();
    if (transformer.joinable()) transformer.join();
    if (writer.joinable()) writer.join();
    if (writing != nullptr) {
      if (!writing->written.ok()) return {writing->written, writing->on_output};
      if (i - 3 == last) {
        if (writing->end.at_end()) return {};
        return {writing->end, false};
      }
    }
  }
}

}  // namespace

bool parallel_serves(const RunContext& ctx) {
  const cipher::CipherSetup setup = cipher_setup(ctx.cfg, ctx.MODE);
  if (!cipher::FastCipher::serves(setup, ctx.bank)) return false;
  const std::int16_t KIND = ctx.cipher.KIND;
  const int kind = KIND > 3 ? KIND % 3 + 1 : (KIND == 2 || KIND == 3 ? KIND : 1);
  return cipher::jumpable(ctx.bank, kind);
}

LoopResult parallel_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                         recio::RecordSink* echo, int threads, std::size_t block_bytes) {
  assert(parallel_serves(ctx));
  Engine engine(ctx, out, echo, threads, block_bytes == 0 ? kBlockBytes : block_bytes);
  return engine.run(in);
}

}  // namespace mv5::run
