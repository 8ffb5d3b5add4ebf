// The key bank and cipher state across the segments of a block.
//
// The key bank after n draws depends only on the starting keys, NSIZE, KIND and n
// (cipher/jump.h): so each segment's first bank is computed directly from the block's first
// bank, the selector jumped to the segment's first draw and every other key by its uses in the
// segments before it; and after the block the run's state is put together from the segments as
// one thread would have left it.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "cipher/keybank.h"
#include "cipher/notice.h"
#include "cipher/record_cipher.h"
#include "run/split/block_plan.h"
#include "run/split/workers.h"

namespace mv5::run {

// The notices of a segment: a bank that can be split never meets a reset, so no notice can come
// (parallel_serves() checks the bank).
class NoNotices final : public cipher::NoticeSink {
 public:
  void notice(cipher::Notice, std::int16_t, std::int16_t) override { assert(false); }
};

// The kind whose jumps the banks take: KIND folded as the generator folds it.
int jump_kind(std::int16_t KIND);

// The uses of each key in segment s, counted from `selector`, its block's (or file's) first
// KEYS(1).
void count_segment(Segment& s, std::int32_t selector, std::int16_t NSIZE);
// The uses of each key in each segment, counted from `selector`, the block's first KEYS(1), side
// by side on the workers; the last segment's only when `last_too` (the jumps never need them).
// `first`: its tasks go before those waiting in the pool already (Workers::run()).
void count_uses(std::vector<Segment>& segments, std::int32_t selector, std::int16_t NSIZE,
                Workers& workers, bool last_too = false, bool first = false);

// Kind 2, whose keys are stepped rather than jumped: each segment's first generator keys
// (Segment::stepped) from `bank`, the block's first, each key stepped by its uses in the
// segments before; `after` gets the keys after the whole block. The keys are split among up to
// `tasks` tasks of the workers, each key's chain in one of them. The uses of every segment, the
// last included, must be counted. `first` as for count_uses().
void step_keys(std::vector<Segment>& segments, const cipher::KeyBank& bank, cipher::KeyBank& after,
               Workers& workers, std::size_t tasks, bool first = false);
// The same, one task at a time, for a caller that runs them beside other work: the tasks
// (key_tasks() of them, numbered from 0) each step their keys a segment at a time, telling the
// watch (when given) when they have set segment k's first keys, and asking it to wait until
// segment k's uses are counted before they step the keys through it.
class StepWatch {
 public:
  virtual void keys_set(std::size_t task, std::size_t k) = 0;
  virtual void wait_counted(std::size_t k) = 0;

 protected:
  ~StepWatch() = default;
};
std::size_t key_tasks(const cipher::KeyBank& bank, std::size_t tasks);
void step_keys_task(std::vector<Segment>& segments, const cipher::KeyBank& bank,
                    cipher::KeyBank& after, std::size_t t, std::size_t tasks, StepWatch* watch);

// Every segment's starting state: the block's first bank and state, with the table counters of
// its plan.
void start_segments(std::vector<Segment>& segments, const cipher::KeyBank& bank,
                    const cipher::CipherState& state);

// Segment k's first bank (k > 0) from `bank`, the block's first, and the uses counted in the
// segments before it; kind 2 takes the keys step_keys() found from the same first bank.
void jump_to_segment(std::vector<Segment>& segments, std::size_t k, const cipher::KeyBank& bank,
                     int kind);

// Whether every segment made the draws of its plan, which a record holding a code 10 or 13
// would not: its pass ends early, and the banks of the segments after it were wrong.
bool as_planned(const std::vector<Segment>& segments, std::int32_t selector);

// The run's state after the block: the last segment's bank; the table's entries from the
// segment that last set them; R and the reshuffle's R from the last segment that drew them.
void merge_segments(const std::vector<Segment>& segments, cipher::KeyBank& bank,
                    cipher::CipherState& state);

}  // namespace mv5::run
