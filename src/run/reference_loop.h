// The record loop done the straightforward way, a layout transfer per record and CIPREC: the
// definition that the fast loops are held to, byte for byte, and the loop of every configuration
// the fast cipher does not serve.
#pragma once

#include "cipher/notice.h"
#include "recio/transfer.h"
#include "run/context.h"
#include "run/loop.h"

namespace mv5::run {

// Read a record, echo it, transform it with CIPREC, echo it, write it; until the input ends.
LoopResult record_loop_reference(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                                 recio::RecordSink* echo, cipher::NoticeSink& notices);

}  // namespace mv5::run
