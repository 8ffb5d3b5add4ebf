#include "run/fast_loop.h"

#include <memory>
#include <string_view>

#include "cipher/fast_cipher.h"
#include "files/coded_record.h"
#include "run/record_output.h"
#include "run/reference_loop.h"

namespace mv5::run {

using recio::IoResult;

namespace {

LoopResult fast_records(RunContext& ctx, recio::RecordSource& in, RecordOutput& output,
                        cipher::FastCipher& cipher) {
  const bool encoding = ctx.MODE == 'E';
  for (;;) {
    std::string_view line;
    IoResult r = in.next_record(line);
    if (r.at_end()) return {};
    if (!r.ok()) return {r, false};
    // The record is read and transformed where it goes out when the output has room for it
    // (after the count field when encoding), else in LINE.
    char* const at = output.room();
    unsigned char* const LINE =
        at == nullptr ? ctx.LINE : reinterpret_cast<unsigned char*>(at + output.shape().chars_at());
    if (encoding) {
      ctx.NCHAR = files::fast::read_plain(line, LINE);
    } else {
      r = files::fast::read_coded(line, LINE, ctx.NCHAR);
      if (!r.ok()) return {r, false};
    }
    r = output.echo_in(LINE, ctx.NCHAR);
    if (!r.ok()) return {r, true};
    cipher.transform(LINE, ctx.NCHAR);
    r = output.echo_out(LINE, ctx.NCHAR);
    if (!r.ok()) return {r, true};
    r = at != nullptr ? output.put_room(ctx.NCHAR) : output.put(LINE, ctx.NCHAR);
    if (!r.ok()) return {r, true};
    r = output.echo_gap();
    if (!r.ok()) return {r, true};
  }
}

}  // namespace

LoopResult fast_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
                     recio::RecordSink* echo, cipher::NoticeSink& notices) {
  const cipher::CipherSetup setup = cipher_setup(ctx.cfg, ctx.MODE);
  if (!cipher::FastCipher::serves(setup, ctx.bank)) {
    return record_loop_reference(ctx, in, out, echo, notices);
  }
  // The fast cipher's tables are some 17 KiB; they live on the heap beside the run context.
  auto cipher = std::make_unique<cipher::FastCipher>(setup, ctx.cipher, ctx.bank, notices);
  RecordOutput output(ctx, out, echo);
  return fast_records(ctx, in, output, *cipher);
}

}  // namespace mv5::run
