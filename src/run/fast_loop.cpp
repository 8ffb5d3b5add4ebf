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
// source, and where the reader stands. next() gives a record, or false with why there is none;
// the result is only made then, as a result that says Ok went through memory line after line.
struct FileRecords {
  recio::LineReader& lines;
  bool next(std::string_view& record, IoResult& none) {
    switch (lines.next()) {
      case recio::LineReader::Status::kOk:
        record = lines.line();
        return true;
      case recio::LineReader::Status::kEnd:
        none = IoResult::End();
        return false;
      case recio::LineReader::Status::kError:
        break;
    }
    none = IoResult::System(lines.error());
    return false;
  }
  std::uint64_t offset() const { return lines.offset(); }
};

// Records from any source; how far it has read is not known.
struct AnyRecords {
  recio::RecordSource& in;
  bool next(std::string_view& record, IoResult& none) {
    none = in.next_record(record);
    return none.ok();
  }
  static std::uint64_t offset() { return 0; }
};

// A record with its echoes, transformed and put out where `at` is its room (null: from LINE).
[[gnu::noinline]] IoResult put_record(RecordOutput& output, cipher::FastCipher& cipher, char* at,
                                      unsigned char* LINE, std::int16_t NCHAR) {
  IoResult r = output.echo_in(LINE, NCHAR);
  if (!r.ok()) return r;
  cipher.transform(LINE, NCHAR);
  r = output.echo_out(LINE, NCHAR);
  if (!r.ok()) return r;
  r = at != nullptr ? output.put_room(NCHAR) : output.put(LINE, NCHAR);
  if (!r.ok()) return r;
  return output.echo_gap();
}

template <typename Records>
LoopResult fast_records(RunContext& ctx, Records in, RecordOutput& output,
                        cipher::FastCipher& cipher, ProgressCount* progress) {
  const bool encoding = ctx.MODE == 'E';
  ReadWatch watch(progress, ctx.stop);
  for (;;) {
    if (!watch.go_on(in.offset())) return {IoResult::System(ECANCELED), false};
    std::string_view line;
    IoResult r;
    if (!in.next(line, r)) {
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
      const IoResult read = files::fast::read_coded(line, LINE, ctx.NCHAR);
      if (!read.ok()) [[unlikely]]
        return {read, false};
    }
    // Without echoes a record built in place cannot fail on its way out: the results that
    // would say Ok are not made, as they went through memory record after record.
    if (!output.echoes() && at != nullptr) {
      cipher.transform(LINE, ctx.NCHAR);
      (void)output.put_room(ctx.NCHAR);
      continue;
    }
    if (const IoResult put = put_record(output, cipher, at, LINE, ctx.NCHAR); !put.ok()) {
      return {put, true};
    }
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
