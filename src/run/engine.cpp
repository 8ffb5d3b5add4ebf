#include "run/engine.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "cipher/fast_cipher.h"
#include "files/coded_file.h"
#include "recio/units.h"
#include "run/parallel.h"
#include "run/record_format.h"

namespace mv5::run {

using recio::IoResult;

namespace {

// Below this input size a second thread costs more than it saves.
constexpr std::int64_t kThreadsPay = 1 << 20;

// An echo record: the carriage-control blank, then the characters.
IoResult put_echo(recio::RecordSink& echo, char* room, const unsigned char* LINE, int shown) {
  room[0] = ' ';
  std::memcpy(room + 1, LINE, static_cast<std::size_t>(shown));
  return echo.put_record(std::string_view(room, static_cast<std::size_t>(shown) + 1));
}

// The loop proper, for the source and output types at hand: with file units, whose record
// calls are final, the calls of every record are direct and mostly inlined.
template <typename Source, typename Sink>
LoopResult fast_records(RunContext& ctx, Source& in, Sink& out, recio::RecordSink* echo,
                        cipher::FastCipher& cipher) {
  const bool encoding = ctx.MODE == 'E';
  const bool echo_in = echo != nullptr && ctx.cfg.ECHOIN == 'Y';
  const bool echo_out = echo != nullptr && ctx.cfg.ECHOUT == 'Y';
  char room[fastrec::kRecordRoom];
  for (;;) {
    std::string_view line;
    IoResult r = in.next_record(line);
    if (r.at_end()) return {};
    if (!r.ok()) return {r, false};
    // The record is read and transformed where it goes out when the output has room for it
    // (after the count field when encoding), else in LINE.
    char* const at = out.room(encoding ? 3 + kPlainColumns : kLineSize);
    unsigned char* const LINE =
        at == nullptr ? ctx.LINE : reinterpret_cast<unsigned char*>(encoding ? at + 3 : at);
    if (encoding) {
      ctx.NCHAR = fastrec::read_plain(line, LINE);
    } else {
      r = fastrec::read_coded(line, LINE, ctx.NCHAR);
      if (!r.ok()) return {r, false};
    }
    const int shown = ctx.NCHAR > 0 ? ctx.NCHAR : 0;
    if (echo_in) {
      r = put_echo(*echo, room, LINE, shown);
      if (!r.ok()) return {r, true};
    }
    cipher.transform(LINE, ctx.NCHAR);
    if (echo_out) {
      r = put_echo(*echo, room, LINE, shown);
      if (!r.ok()) return {r, true};
    }
    if (at != nullptr) {
      // A plain record's NCHAR is 0..80, always a count the field holds.
      if (encoding) fastrec::count_field(ctx.NCHAR, at);
      r = out.put_room(static_cast<std::size_t>(shown) + (encoding ? 3 : 0));
    } else if (encoding) {
      const int n = fastrec::format_coded(LINE, ctx.NCHAR, room);
      r = n >= 0 ? out.put_record(std::string_view(room, static_cast<std::size_t>(n)))
                 : files::write_coded_record(out, LINE, ctx.NCHAR);
    } else {
      r = out.put_record(
          std::string_view(reinterpret_cast<const char*>(LINE), static_cast<std::size_t>(shown)));
    }
    if (!r.ok()) return {r, true};
    if (echo_in && echo_out) {
      r = echo->put_record(" ");
      if (!r.ok()) return {r, true};
    }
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
  auto* const file_in = dynamic_cast<recio::FileUnit*>(&in);
  auto* const file_out = dynamic_cast<recio::FileUnit*>(&out);
  if (file_in != nullptr && file_out != nullptr) {
    return fast_records(ctx, *file_in, *file_out, echo, *cipher);
  }
  return fast_records(ctx, in, out, echo, *cipher);
}

LoopResult engine_loop(RunContext& ctx, recio::RecordSource& in, recio::RecordSink& out,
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
