// The fast record loop in one thread: the fast cipher, the two record layouts worked on the
// line's bytes, and records read and transformed where they go out. It writes exactly what the
// reference loop writes, records, echoes and notices alike, in the same order.
#pragma once

#include "cipher/notice.h"
#include "run/context.h"
#include "run/loop.h"

namespace mv5::run {

// The fast loop in one thread over the plan's input and output; where the fast cipher does not
// serve the configuration, the reference loop. Where the input is a file's lines it drives their
// reader itself and tells the progress the bytes it consumed.
LoopResult fast_loop(RunContext& ctx, const LoopPlan& plan, cipher::NoticeSink& notices);

}  // namespace mv5::run
