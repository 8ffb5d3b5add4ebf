#include "run/split/parallel.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "cipher/fast_cipher.h"
#include "cipher/jump.h"
#include "cipher/rules.h"
#include "run/record_output.h"
#include "run/split/block_plan.h"
#include "run/split/blocks.h"
#include "run/split/state_merge.h"
#include "run/split/workers.h"
#include "run/stage_times.h"

namespace mv5::run {

using recio::IoResult;

namespace {

// A block holds at most this many bytes of record data and this many records, so that the
// blocks in flight (one being transformed while others are read, planned and put out) stay
// within a few tens of MiB whatever the input and the number of threads.
constexpr std::size_t kBlockBytes = 4u << 20;

// A block's transformation is cut into up to this many segments a thread, so that a thread
// that the cutting of the next block or the system holds up delays the block by a third of its
// share, not all of it.
constexpr int kSegmentsPerThread = 3;

// The stages of the pipeline, timed under MV5_STAGE_TIMES=1 (run/stage_times.h), summed over
// the blocks.
enum Stage : std::uint8_t {
  kRead,
  kPlan,
  kCount,
  kJump,
  kTransform,
  kMerge,
  kOutput,
  kStep,
  kPrepareWall,
  kTransformWall,
  kPipeline,
};

// The pool's threads: one for each of the stages that run beside the reading (a tap's telling
// among them), which wait while their block's work is split, and threads - 1 shared by the
// splits of all stages (the cutting of lines, the counting of uses, kind 2's stepping of the
// keys, the transformation). A thread for each split of each stage, so that no task waited for
// a thread, put three times as many threads as cores on the processors, and a task that the
// system put aside held up its whole stage: the split's tasks now wait in the pool's queue
// instead, and each runs to its end once it has a thread.
std::size_t pool_threads(int threads, int kind) {
  const std::size_t split = kind == 2 ? 4 : 3;
  const std::size_t helpers = threads > 1 ? static_cast<std::size_t>(threads) - 1 : 0;
  return split + 1 + helpers;
}

class Engine {
 public:
  Engine(RunContext& ctx, const LoopPlan& plan, int threads, std::size_t block_bytes, bool in_steps)
      : in_steps_(in_steps),
        ctx_(ctx),
        setup_(cipher_setup(ctx.cfg, ctx.MODE)),
        output_(ctx, plan.out, plan.counts),
        progress_(plan.progress),
        reader_(block_bytes, output_.shape()),
        kind_(jump_kind(ctx.cipher.KIND)),
        threads_(threads),
        workers_(pool_threads(threads, jump_kind(ctx.cipher.KIND))) {
    rule_.every = cipher::rules::reshuffle_every(setup_.NSHUF);
    rule_.threads = threads * kSegmentsPerThread;
    // The fewest draws worth a segment of their own: some 1/512 of a full block's draws.
    rule_.min_segment_draws = block_bytes / 512 + 1;
    counters_.SHCNT = ctx.cipher.trans.SHCNT;
    counters_.SHLEN = ctx.cipher.trans.SHLEN;
    selector_ = ctx.bank.KEYS[1];
    nsize_ = ctx.bank.NSIZE;
    ahead_ = ctx.bank;
    // A file's lines are read in large pieces and cut by the workers; any other source's
    // records are read one by one.
    if (plan.in.lines != nullptr) {
      cutter_ = std::make_unique<LineCutter>(*plan.in.lines, plan.in.tap, block_bytes,
                                             output_.shape(), workers_, threads);
    }
  }
  LoopResult run(recio::RecordSource& in);

 private:
  LoopResult run_blocks(recio::RecordSource& in, const Block*& failed);
  LoopResult run_free(recio::RecordSource& in, const Block*& failed);
  void read(Block& b, recio::RecordSource& in);
  void prepare(Block& b);
  void count(Block& b);
  void step(Block& b, cipher::KeyBank& after);
  void transform(Block& b);
  bool transform_split(Block& b);
  void transform_segment(Block& b, Segment& s);
  IoResult put_out(Block& b);

  StageTimes times_{"stage",
                    {"read", "plan", "count", "jump", "transform", "merge", "output",
                     "pipeline steps", "prepare (wall)", "transform (wall)", "pipeline (wall)"}};
  // The stages go on in steps that all wait for the slowest (see run_blocks()), not each at its
  // own pace (run_free()).
  const bool in_steps_;
  RunContext& ctx_;
  const cipher::CipherSetup setup_;
  RecordOutput output_;
  ProgressCount* const progress_;  // told the bytes the cutter consumed after each read
  const BlockReader reader_;
  PlanRule rule_;
  const int kind_;
  // The first pass's side: the counters and the selector as the blocks planned so far leave
  // them, and its notes on the records of a block.
  Counters counters_;
  std::int32_t selector_ = 0;
  std::int16_t nsize_ = 0;
  std::vector<Planned> planned_;
  // The transformation's notes when it plans a block again.
  std::vector<Planned> replanned_;
  // Kind 2's stage of stepping the keys: the generator keys as the blocks stepped so far leave
  // them.
  cipher::KeyBank ahead_;
  const int threads_;
  std::vector<std::unique_ptr<Block>> ring_;  // the blocks in flight
  Workers workers_;
  std::unique_ptr<LineCutter> cutter_;
};

void Engine::transform_segment(Block& b, Segment& s) {
  NoNotices none;
  auto cipher = std::make_unique<cipher::FastCipher>(setup_, s.state, s.bank, none);
  const RecordShape& shape = output_.shape();
  for (std::size_t i = s.first; i < s.last; ++i) {
    const BlockRecord& rec = b.records[i];
    const std::size_t n = rec.NCHAR > 0 ? static_cast<std::size_t>(rec.NCHAR) : 0;
    // The record is transformed where it goes out; the input stays as read, for the echo and
    // for a block that must be transformed again.
    char* const out = b.out.get() + rec.out;
    char* const chars = out + shape.chars_at();
    std::memcpy(chars, b.in.get() + rec.in, n);
    cipher->transform(reinterpret_cast<unsigned char*>(chars), rec.NCHAR);
    shape.lay_out_line(out, rec.NCHAR);
  }
  s.selector_end = s.bank.KEYS[1];
}

// The first pass over a block, in file order and one block ahead of the transformation: its
// plan, and the uses of each key in each segment but the last, counted from the selector that
// the blocks before it are planned to leave.
void Engine::prepare(Block& b) {
  gather_records(b);
  b.counters_before = counters_;
  {
    const StageTimer t(times_, kPlan);
    plan_block(b.records, rule_, false, counters_, planned_, b.segments);
  }
  b.selector0 = selector_;
  std::uint64_t draws = 0;
  for (const Segment& s : b.segments) draws += s.draws;
  count(b);
  selector_ = cipher::selector_after(selector_, draws);
}

// The counting's tasks, and the stepping's, go before the segments waiting in the pool's queue,
// as the cutting's do: the transformation waits on the stages before it.
void Engine::count(Block& b) {
  b.counted = true;
  const StageTimer t(times_, kCount);
  count_uses(b.segments, b.selector0, nsize_, workers_, kind_ == 2, true);
}

// Kind 2: each segment's first generator keys, stepped from b.bank0; `after` gets the keys after
// the block.
void Engine::step(Block& b, cipher::KeyBank& after) {
  const StageTimer t(times_, kJump);
  after.NSIZE = b.bank0.NSIZE;
  step_keys(b.segments, b.bank0, after, workers_, static_cast<std::size_t>(threads_), true);
}

namespace {

bool same_keys(const cipher::KeyBank& a, const cipher::KeyBank& b) {
  for (int p = 2; p <= b.NSIZE; ++p) {
    if (a.KEYS[p] != b.KEYS[p]) return false;
  }
  return true;
}

}  // namespace

// Transform a block, in parallel when it has more than one segment, and leave the run's state
// (key bank, KIND, R, position table) as one thread would have left it.
void Engine::transform(Block& b) {
  const cipher::KeyBank bank = ctx_.bank;
  const cipher::CipherState state = ctx_.cipher;
  // A block before this one made other draws than its plan (see transform_split()): the uses
  // are counted again from the selector it really left.
  if (b.selector0 != bank.KEYS[1] || (kind_ == 2 && !same_keys(b.bank0, bank))) {
    b.selector0 = bank.KEYS[1];
    count(b);
    if (kind_ == 2) {
      b.bank0 = bank;
      cipher::KeyBank after;
      step(b, after);
    }
  }
  if (transform_split(b)) return;
  // A segment made other draws than its plan, so a later segment began from a wrong bank: the
  // block again, in one segment from the state before it.
  ctx_.bank = bank;
  ctx_.cipher = state;
  Counters counters = b.counters_before;
  plan_block(b.records, rule_, true, counters, replanned_, b.segments);
  b.selector0 = bank.KEYS[1];
  (void)transform_split(b);
}

// Transform the planned segments; false when a segment's draws differ from the plan.
bool Engine::transform_split(Block& b) {
  cipher::KeyBank& bank = ctx_.bank;
  cipher::CipherState& state = ctx_.cipher;
  const std::size_t S = b.segments.size();
  if (S == 0) return true;
  start_segments(b.segments, bank, state);
  assert(bank.KEYS[1] == b.selector0 && b.counted);
  if (S == 1) {
    const StageTimer t(times_, kTransform);
    transform_segment(b, b.segments[0]);
  } else {
    // Each segment finds its first bank from the block's first bank and the uses of each key
    // in the segments before it.
    auto transform_one = [&](std::size_t k) {
      if (k > 0) {
        const StageTimer t(times_, kJump);
        jump_to_segment(b.segments, k, bank, kind_);
      }
      const StageTimer t(times_, kTransform);
      transform_segment(b, b.segments[k]);
    };
    workers_.run(S, transform_one);
    if (!as_planned(b.segments, bank.KEYS[1])) return false;
  }
  const StageTimer t(times_, kMerge);
  merge_segments(b.segments, bank, state);
  return true;
}

IoResult Engine::put_out(Block& b) {
  b.on_output = true;
  const StageTimer t(times_, kOutput);
  // A block that read nothing may hold no buffer yet: its output is empty, not at no address.
  const std::string_view out =
      b.out ? std::string_view(b.out.get(), b.out_used) : std::string_view("");
  return output_.put_block(out, b.in.get(), b.records);
}

void Engine::read(Block& b, recio::RecordSource& in) {
  const StageTimer t(times_, kRead);
  if (stop_asked(ctx_.stop)) {
    // The caller stops the run: the input ends here, and the blocks in flight go out.
    b.records.clear();
    b.pieces = 0;
    b.segments.clear();
    b.in_used = b.out_used = 0;
    b.end = IoResult::System(ECANCELED);
  } else if (cutter_) {
    cutter_->read(b);
    progress_at(progress_, cutter_->consumed());
  } else {
    reader_.read(b, in);
  }
}

LoopResult Engine::run(recio::RecordSource& in) {
  const Block* failed = nullptr;
  const LoopResult r = run_blocks(in, failed);
  // The line reader stands where one thread would have left it: after the failing line or
  // where the input ended, or after the block whose writing failed.
  if (cutter_) cutter_->give_back(failed != nullptr ? &failed->after : nullptr);
  return r;
}

// The stages of run_free() in the order a block goes through them, the keys' stage for kind 2
// only; the cutter's telling of its tap comes after the reading.
struct FreeStages {
  explicit FreeStages(bool stepping)
      : transform(stepping ? 3 : 2), output(transform + 1), tell(output + 1) {}
  static constexpr int read = 0, prepare = 1, keys = 2;
  int transform, output, tell;
};

LoopResult Engine::run_free(recio::RecordSource& in, const Block*& failed) {
  // Each stage is a task of its own for the whole run, which takes the blocks in file order as
  // soon as the stage before it is done with them: the reading takes a block of the ring once
  // its output is out, so that the reading may run a block ahead of a stage that lags.
  const FreeStages st(kind_ == 2);
  const int stages = st.tell + 1;
  const long ring_size = st.output + 2;
  std::vector<std::unique_ptr<Block>>& ring = ring_;
  ring.resize(static_cast<std::size_t>(ring_size));
  for (auto& b : ring) b = std::make_unique<Block>();
  auto block = [&](long i) -> Block& { return *ring[static_cast<std::size_t>(i % ring_size)]; };

  std::mutex m;
  std::condition_variable moved;
  // The blocks each stage is done with; the block at which the input ended or failed; whether
  // the last block is out, or an output failed, or a stage threw.
  std::vector<long> done(static_cast<std::size_t>(stages), 0);
  long last = -1;
  bool over = false;
  LoopResult result;
  auto done_with = [&](int s) { return done[static_cast<std::size_t>(s)]; };
  // Wait until stage s may take block i; false when it takes no more.
  auto take = [&](int s, long i) {
    std::unique_lock<std::mutex> lock(m);
    moved.wait(lock, [&] {
      if (over || (last >= 0 && i > last)) return true;
      if (s == FreeStages::read) return done_with(st.output) > i - ring_size;
      if (s == st.tell) return done_with(FreeStages::read) > i;
      return done_with(s - 1) > i;
    });
    return !over && !(last >= 0 && i > last);
  };
  auto finish = [&](int s, long i) {
    {
      const std::lock_guard<std::mutex> lock(m);
      done[static_cast<std::size_t>(s)] = i + 1;
    }
    moved.notify_all();
  };

  auto reading = [&] {
    for (long i = 0;; ++i) {
      if (!take(FreeStages::read, i)) return;
      Block& b = block(i);
      read(b, in);
      if (cutter_) {
        // The tap is told the bytes read a block later, once it has been told those before them
        // (LineCutter::step_done()); where the run is over, LineCutter::give_back() tells them.
        std::unique_lock<std::mutex> lock(m);
        moved.wait(lock, [&] { return over || done_with(st.tell) >= i; });
        if (over) return;
        lock.unlock();
        cutter_->step_done();
      }
      const bool ends = !b.end.ok();
      {
        const std::lock_guard<std::mutex> lock(m);
        if (ends) last = i;
        done[FreeStages::read] = i + 1;
      }
      moved.notify_all();
      if (ends) return;
    }
  };
  auto writing = [&] {
    for (long i = 0;; ++i) {
      if (!take(st.output, i)) return;
      Block& b = block(i);
      b.written = put_out(b);
      {
        const std::lock_guard<std::mutex> lock(m);
        if (!b.written.ok()) {
          failed = &b;
          result = {b.written, b.on_output};
          over = true;
        } else {
          if (i == last) {
            if (!b.end.at_end()) result = {b.end, false};
            over = true;
          }
          done[static_cast<std::size_t>(st.output)] = i + 1;
        }
      }
      moved.notify_all();
      if (over) return;
    }
  };
  // The other stages: each block's work, in order.
  auto each = [&](int s, auto&& work) {
    for (long i = 0;; ++i) {
      if (!take(s, i)) return;
      work(block(i));
      finish(s, i);
    }
  };

  const StageTimer whole(times_, kPipeline);
  auto stage = [&](std::size_t k) {
    const int s = static_cast<int>(k);
    try {
      if (s == FreeStages::read) {
        reading();
      } else if (s == FreeStages::prepare) {
        each(s, [&](Block& b) {
          const StageTimer t(times_, kPrepareWall);
          prepare(b);
        });
      } else if (s == st.transform) {
        each(s, [&](Block& b) {
          const StageTimer t(times_, kTransformWall);
          transform(b);
        });
      } else if (s == st.output) {
        writing();
      } else if (s == st.tell) {
        each(s, [&](Block&) {
          if (cutter_) cutter_->tell_held();
        });
      } else {
        each(s, [&](Block& b) {
          b.bank0 = ahead_;
          step(b, ahead_);
        });
      }
    } catch (...) {
      // The others stop waiting for this stage; run() throws it again once they are back.
      {
        const std::lock_guard<std::mutex> lock(m);
        over = true;
      }
      moved.notify_all();
      throw;
    }
  };
  workers_.run(static_cast<std::size_t>(stages), stage);
  return result;
}

LoopResult Engine::run_blocks(recio::RecordSource& in, const Block*& failed) {
  // Each stage a task of its own where the pool has a thread for every one but the reading;
  // else the steps.
  const auto beside = static_cast<std::size_t>(FreeStages(kind_ == 2).tell);
  if (!in_steps_ && workers_.size() >= beside) {
    return run_free(in, failed);
  }
  // The blocks in a ring: while block i is read here, block i-1 is planned and counted, (kind 2:
  // block i-2 has its keys stepped,) the next transformed and the one after put out, each a task
  // of the workers. Every stage takes the blocks in file order, and a block is transformed only
  // after the one before it, whose final state it starts from.
  const long stepping = kind_ == 2 ? 1 : 0;
  const long ring_size = 4 + stepping;
  // The ring outlives this call: the block whose output failed tells run() where the line
  // reader goes back to.
  std::vector<std::unique_ptr<Block>>& ring = ring_;
  ring.resize(static_cast<std::size_t>(ring_size));
  for (auto& b : ring) b = std::make_unique<Block>();
  long last = -1;  // the block at which the input ended or failed
  auto at = [&](long k) -> Block* {
    return k >= 0 && (last < 0 || k <= last) ? ring[static_cast<std::size_t>(k % ring_size)].get()
                                             : nullptr;
  };
  for (long i = 0;; ++i) {
    Block* const reading = last < 0 ? ring[static_cast<std::size_t>(i % ring_size)].get() : nullptr;
    Block* const preparing = at(i - 1);
    Block* const keys = stepping != 0 ? at(i - 2) : nullptr;
    Block* const transforming = at(i - 2 - stepping);
    Block* const writing = at(i - 3 - stepping);
    if (writing == nullptr && transforming == nullptr && keys == nullptr && preparing == nullptr &&
        reading == nullptr) {
      return {};
    }
    const StageTimer step_time(times_, kStep);
    // Stage 0, the reading, is the calling thread's own.
    auto stage = [&](std::size_t k) {
      if (k == 0 && reading != nullptr) read(*reading, in);
      if (k == 1 && preparing != nullptr) {
        const StageTimer t(times_, kPrepareWall);
        prepare(*preparing);
      }
      if (k == 2 && transforming != nullptr) {
        const StageTimer t(times_, kTransformWall);
        transform(*transforming);
      }
      if (k == 3 && writing != nullptr) writing->written = put_out(*writing);
      if (k == 4 && keys != nullptr) {
        keys->bank0 = ahead_;
        step(*keys, ahead_);
      }
      if (k == static_cast<std::size_t>(4 + stepping) && cutter_) cutter_->tell_held();
    };
    workers_.run(static_cast<std::size_t>(5 + stepping), stage);
    if (cutter_) cutter_->step_done();
    if (reading != nullptr && !reading->end.ok()) last = i;
    if (writing != nullptr) {
      if (!writing->written.ok()) {
        failed = writing;
        return {writing->written, writing->on_output};
      }
      if (i - 3 - stepping == last) {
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
  return cipher::jumpable(ctx.bank, jump_kind(ctx.cipher.KIND));
}

LoopResult parallel_loop(RunContext& ctx, const LoopPlan& plan, int threads,
                         std::size_t block_bytes, bool in_steps) {
  assert(parallel_serves(ctx));
  Engine engine(ctx, plan, threads, block_bytes == 0 ? kBlockBytes : block_bytes, in_steps);
  return engine.run(*plan.in.records);
}

}  // namespace mv5::run
