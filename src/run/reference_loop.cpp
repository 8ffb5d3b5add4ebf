/*
 * Runs the record loop one record at a time through the layout interpreter, using ctx.LINE and
 * ctx.NCHAR as the single working record. Each turn asks the watch whether to go on, reads,
 * transforms in place and writes, with the echoes set between those steps. The output passes
 * through a wrapper that tells the counter its bytes; echoes bypass it. The flag in the result is
 * false for a stop or a failed read and true for a failed write, echoes included.
 */
#include "run/reference_loop.h"

#include <cerrno>
#include <string_view>

#include "files/coded_file.h"
#include "files/plain_text.h"
#include "recio/layout.h"
#include "run/noise_watch.h"

namespace mv5::run {

using recio::IoResult;
using recio::Layout;
using recio::WriteTransfer;

namespace {
const Layout kEcho("(1X,512A1)");
const Layout kEchoGap("(1X)");

// The records put out, each with its line end told to counts (may be null).
class CountedSink final : public recio::RecordSink {
 public:
  CountedSink(recio::RecordSink& out, NoiseWatch* counts) : out_(out), counts_(counts) {}
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    if (counts_ != nullptr) {
      counts_->add(record);
      // The sink gets the record without its line end, so the line end is counted separately here.
      counts_->add(mv5::kLineEnd);
    }
    return out_.put_record(record);
  }

 private:
  recio::RecordSink& out_;
  NoiseWatch* counts_;
};

}  // namespace

LoopResult record_loop_reference(RunContext& ctx, const LoopPlan& plan,
                                 cipher::NoticeSink& notices) {
  recio::RecordSource& in = *plan.in.records;
  recio::RecordSink* const echo = plan.out.echo;
  CountedSink out(*plan.out.records, plan.counts);
  ReadWatch watch(plan.progress, ctx.stop);
  // Without a line reader there is no position to report, and the watch is given 0.
  auto offset = [&] { return plan.in.lines != nullptr ? plan.in.lines->offset() : 0; };
  const cipher::CipherSetup setup = cipher_setup(ctx.cfg, ctx.MODE);
  const bool encoding = ctx.MODE == 'E';
  const bool echo_in = echo != nullptr && ctx.cfg.ECHOIN == 'Y';
  const bool echo_out = echo != nullptr && ctx.cfg.ECHOUT == 'Y';
  for (;;) {
    if (!watch.go_on(offset())) return {IoResult::System(ECANCELED), false};
    IoResult r = encoding ? files::read_plain_record(in, ctx.LINE, ctx.NCHAR)
                          : files::read_coded_record(in, ctx.LINE, ctx.NCHAR);
    // The watch is closed on the end of input as well as on a read error, so this comes before the
    // two are told apart.
    if (!r.ok()) watch.end(offset());
    if (r.at_end()) return {};
    if (!r.ok()) return {r, false};
    // A negative count would be no valid list length; it becomes 0, and the echo is then just the
    // blank column.
    const int shown = ctx.NCHAR > 0 ? ctx.NCHAR : 0;
    if (echo_in) {
      r = WriteTransfer(*echo, kEcho).list(ctx.LINE, shown).end();
      if (!r.ok()) return {r, true};
    }
    // CIPREC overwrites ctx.LINE, so the echo as read has to be out before this call.
    cipher::CIPREC(ctx.LINE, ctx.NCHAR, setup, ctx.cipher, ctx.bank, notices);
    if (echo_out) {
      r = WriteTransfer(*echo, kEcho).list(ctx.LINE, shown).end();
      if (!r.ok()) return {r, true};
    }
    r = encoding ? files::write_coded_record(out, ctx.LINE, ctx.NCHAR)
                 : files::write_plain_record(out, ctx.LINE, ctx.NCHAR);
    if (!r.ok()) return {r, true};
    if (echo_in && echo_out) {
      r = WriteTransfer(*echo, kEchoGap).end();
      if (!r.ok()) return {r, true};
    }
  }
}

}  // namespace mv5::run
