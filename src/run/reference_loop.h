// The record loop done the straightforward way, a layout transfer per record and CIPREC: the
// definition that the fast loops are held to, byte for byte, and the loop of every configuration
// the fast cipher does not serve.
#pragma once

#include "cipher/notice.h"
#include "recio/transfer.h"
#include "run/context.h"
#include "run/loop.h"

namespace mv5::run {

// Read a record, echo it, transform it with CIPREC, echo it, write it; until the input ends. The
// plan's records one by one, to its output's records and echo, every byte put out told to its
// counts; where the records are a file's lines, the progress is told how far their reader stands.
LoopResult record_loop_reference(RunContext& ctx, const LoopPlan& plan,
                                 cipher::NoticeSink& notices);

}  // namespace mv5::run
