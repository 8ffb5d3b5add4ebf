#include "run/fast_loop.h"

#include <memory>
#include <string_view>

#include "cipher/fast_cipher.h"
#include "files/coded_record.h"
#include "files/line_tap.h"
#include "run/record_output.h"
#include "run/reference_loop.h"

namespace mv5::run {

using recio::IoResult;

namespace {

// The records of a file's lines, read through their reader without a call through a record
// source, and where the reader stands.
struct FileRecords {
  recio::LineReader& lines;
  IoResult next(std::string_view& record) {
    switch (lines.next()) {
      case recio::LineReader::Status::kOk:
        record = lines.line();
        return IoResult::Ok();
      case recio::LineReader::Status::kEnd:
        return IoResult::End();
      case recio::LineReader::Status::kError:
        break;
    }
    return IoResult::System(lines.error());
  }
  std::uint64_t offset() const { return lines.offset(); }
};

// Records from any source; how far it has read is not known.
struct AnyRecords {
  recio::RecordSource& in;
  IoResult next(std::string_view& record) { return in.next_record(record); }
  static std::uint64_t offset() { return 0; }
};

template <typename Records>
LoopResult fast_records(RunContext& ctx, Records in, RecordOutput& output,
                        cipher::FastCipher& cipher, ProgressCount* progress) {
  const bool encoding = ctx.MODE == 'E';
  ReadWatch watch(progress, ctx.stop);
  for (;;) {
    if (!watch.go_on(in.offset())) return {IoResult::System(ECANCELED), false};
    std::string_view line;
    IoResult r = in.next(line);
    if (!r.ok()) {
      watch.end(in.offset());
      if (r.at_end()) return {};
      return {r, false};
    }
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

LoopResult fast_loop(RunContext& ctx, const LoopPlan& plan, cipher::NoticeSink& notices) {
  const cipher::CipherSetup setup = cipher_setup(ctx.cfg, ctx.MODE);
  if (!cipher::FastCipher::serves(setup, ctx.bank)) {
    return record_loop_reference(ctx, plan, notices);
  }
  // The fast cipher's tables are some 17 KiB; they live on the heap beside the run context.
  auto cipher = std::make_unique<cipher::FastCipher>(setup, ctx.cipher, ctx.bank, notices);
  RecordOutput output(ctx, plan.out, plan.counts);
  if (plan.in.lines != nullptr) {
    // The reader tells the tap the lines it cuts, so that they are not cut twice.
    const files::ToldLines told(plan.in.tap, plan.in.lines);
    return fast_records(ctx, FileRecords{*plan.in.lines}, output, *cipher, plan.progress);
  }
  return fast_records(ctx, AnyRecords{*plan.in.records}, output, *cipher, plan.progress);
}

}  // namespace mv5::run
