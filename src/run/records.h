// The record loop: read a record, echo it, transform it with CIPREC, echo it, write it; until
// the input ends. Shared by every front end. This is where the loop that runs is chosen; each
// loop lives in a file of its own (reference_loop.h, fast_loop.h, parallel.h), and all of them
// write exactly what the reference loop writes, records, echoes and notices alike, in the same
// order.
#pragma once

#include <cstdint>

#include "cipher/notice.h"
#include "recio/transfer.h"
#include "run/context.h"
#include "run/loop.h"

namespace mv5::run {

// Run the record loop over the plan's input and output in the direction ctx.MODE. When an echo
// is given, each record is echoed there as read (ECHOIN 'Y') and as written (ECHOUT 'Y'), with a
// blank record after each pair when both are on. The loop is picked from the plan and the
// options by one table (records.cpp): the range loop, the blocked loop, or the fast loop in one
// thread (which takes the reference loop where the fast cipher does not serve the
// configuration); MV5_STAGE_TIMES=1 names the loop picked and why.
LoopResult record_loop(RunContext& ctx, const LoopPlan& plan, cipher::NoticeSink& notices,
                       const LoopOptions& options = {});

// The loop the table picks for a plan, `threads` threads (already bounded by the cores) on
// `cores` cores and an input of input_size bytes (-1: unknown), and why: "one thread",
// "blocked" or "ranges" (which the range loop may still leave to the blocked loop, where the
// file has no complete lines past the reader or its survey meets what the blocked loop reports).
struct LoopChoice {
  const char* loop;
  const char* why;
};
LoopChoice choose_loop(const RunContext& ctx, const LoopPlan& plan, int threads, int cores,
                       std::int64_t input_size);

}  // namespace mv5::run
