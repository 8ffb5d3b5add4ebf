// The record loop: read a record, echo it, transform it with CIPREC, echo it, write it; until
// the input ends. Shared by every front end. This is where the loop that runs is chosen; each
// loop lives in a file of its own (reference_loop.h, fast_loop.h, parallel.h), and all of them
// write exactly what the reference loop writes, records, echoes and notices alike, in the same
// order.
#pragma once

#include "cipher/notice.h"
#include "recio/transfer.h"
#include "run/context.h"
#include "run/loop.h"

namespace mv5::run {

// Run the record loop over in and out in the direction ctx.MODE. When echo is given, each record
// is echoed there as read (ECHOIN 'Y') and as written (ECHOUT 'Y'), with a blank record after
// each pair when both are on. The loop is the parallel keystream where options allow threads and
// the keystream can be split, else the fast loop in one thread (which takes the reference loop
// where the fast cipher does not serve the configuration).
LoopResult record_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                       recio::RecordSink* echo, cipher::NoticeSink& notices,
                       const LoopOptions& options = {});

}  // namespace mv5::run
