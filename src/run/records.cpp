#include "run/records.h"

#include <cstdint>
#include <thread>

#include "run/fast_loop.h"
#include "run/parallel.h"

namespace mv5::run {

namespace {

// Below this input size a second thread costs more than it saves.
constexpr std::int64_t kThreadsPay = 1 << 20;

}  // namespace

LoopResult record_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                       recio::RecordSink* echo, cipher::NoticeSink& notices,
                       const LoopOptions& options) {
  int threads = options.threads;
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  const bool small = options.input_size >= 0 && options.input_size < kThreadsPay;
  if (threads > 1 && !small && parallel_serves(ctx)) {
    return parallel_loop(ctx, in, out, echo, threads);
  }
  return fast_loop(ctx, in, out, echo, notices);
}

}  // namespace mv5::run
