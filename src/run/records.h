// The record loop: read a record, echo it, transform it with CIPREC, echo it, write it; until
// the input ends. Shared by every front end.
#pragma once

#include "cipher/notice.h"
#include "recio/transfer.h"
#include "run/context.h"

namespace mv5::run {

struct LoopResult {
  recio::IoResult io;    // ok when the input ended normally
  bool on_output = false;  // the failure was in writing
};

// Run the record loop over in and out in the direction ctx.MODE. When echo is given, each record
// is echoed there as read (ECHOIN 'Y') and as written (ECHOUT 'Y'), with a blank record after
// each pair when both are on.
LoopResult record_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                       recio::RecordSink* echo, cipher::NoticeSink& notices);

}  // namespace mv5::run
