// The record loop with the keystream split among threads.
//
// The input is read in blocks of records (run/split/blocks.h). A cheap first pass over a block
// gives the draws of each record, from its length and the reshuffle rule alone, and cuts the block
// into segments that begin where the position table starts again from the identity
// (run/split/block_plan.h). Each segment's key bank is computed directly from the block's first
// bank (run/split/state_merge.h), so the segments are transformed side by side; the records, echoes
// and writes then go out in file order, exactly as one thread would put them out
// (run/record_output.h). Reading, the first pass, the transformation and the writing each work
// on a block of their own at the same time, as tasks of one pool of threads kept for the run
// (run/split/workers.h).
#pragma once

#include <cstddef>

#include "run/context.h"
#include "run/loop.h"

namespace mv5::run {

// Whether the run can be split: the fast cipher serves it, the kind is 1, 2 or 3 and no key can
// ever meet a reset (so that no notice can be written).
bool parallel_serves(const RunContext& ctx);

// The record loop over the plan's input and output in `threads` threads; parallel_serves(ctx)
// must hold. A file's lines (plan.in.lines) are read in large pieces and cut on the workers,
// other records read one by one. Blocks of about block_bytes of record characters (0: 4 MiB;
// tests take small ones to cross many blocks). Each stage goes on at its own pace where the pool
// has a thread for each; `in_steps` (for the tests) holds them to the steps that a pool with
// fewer threads takes, each step waiting for its slowest stage.
LoopResult parallel_loop(RunContext& ctx, const LoopPlan& plan, int threads,
                         std::size_t block_bytes = 0, bool in_steps = false);

}  // namespace mv5::run
