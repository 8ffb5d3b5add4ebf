// The fast record loop in one thread: the fast cipher, the two record layouts worked on the
// line's bytes, and records read and transformed where they go out. It writes exactly what the
// reference loop writes, records, echoes and notices alike, in the same order.
#pragma once

#include "cipher/notice.h"
#include "recio/transfer.h"
#include "run/context.h"
#include "run/loop.h"

namespace mv5::run {

// The fast loop in one thread; where the fast cipher does not serve the configuration, the
// reference loop.
LoopResult fast_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                     recio::RecordSink* echo, cipher::NoticeSink& notices);

}  // namespace mv5::run
