// The record loop: read a record, echo it, transform it with CIPREC, echo it, write it; until
// the input ends. Shared by every front end.
#pragma once

#include <cstdint>

#include "cipher/notice.h"
#include "recio/transfer.h"
#include "run/context.h"

namespace mv5::run {

struct LoopResult {
  recio::IoResult io;      // ok when the input ended normally
  bool on_output = false;  // the failure was in writing
};

// How the record loop may run; none of it changes what it writes.
struct LoopOptions {
  int threads = 0;               // threads for the keystream; 0: the machine's cores
  std::int64_t input_size = -1;  // the input's size in bytes when known, else -1
};

// Run the record loop over in and out in the direction ctx.MODE. When echo is given, each record
// is echoed there as read (ECHOIN 'Y') and as written (ECHOUT 'Y'), with a blank record after
// each pair when both are on.
LoopResult record_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                       recio::RecordSink* echo, cipher::NoticeSink& notices,
                       const LoopOptions& options = {});

// The same loop done the straightforward way, a layout transfer per record and CIPREC: the
// definition that the fast loop is held to, byte for byte.
LoopResult record_loop_reference(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                                 recio::RecordSink* echo, cipher::NoticeSink& notices);

}  // namespace mv5::run
