// The record engine behind record_loop: the fast single-threaded loop, and the parallel
// keystream for large inputs. Both write exactly what the straightforward loop writes, records,
// echoes and notices alike, in the same order.
#pragma once

#include "cipher/notice.h"
#include "recio/transfer.h"
#include "run/context.h"
#include "run/records.h"

namespace mv5::run {

// The record loop as record_loop runs it: fast where the fast cipher serves the configuration,
// in parallel where options allow it and the keystream can be split, else the reference loop.
LoopResult engine_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                       recio::RecordSink* echo, cipher::NoticeSink& notices,
                       const LoopOptions& options);

// The fast loop in one thread.
LoopResult fast_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                     recio::RecordSink* echo, cipher::NoticeSink& notices);

}  // namespace mv5::run
