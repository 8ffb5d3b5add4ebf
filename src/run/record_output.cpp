/*
 * Carries transformed records to the output sink or its buffer, with the echoes beside them and
 * the bytes told to a counter where one is given. Single records come through put(), which lays a
 * coded one out in scratch_; blocks arrive laid out and go through put_block() whole or record by
 * record. Records built in place earlier may still be uncounted, so both paths settle that span
 * before counting their own bytes.
 */
#include "run/record_output.h"

#include <cstring>

#include "files/coded_file.h"

namespace mv5::run {

using recio::IoResult;

// In mode E most_ covers what reading fills, the count field and all 80 columns, 3 + 80 = 83
// bytes, however short the line.
RecordOutput::RecordOutput(const RunContext& ctx, const LoopOutput& out, NoiseWatch* counts)
    : most_(ctx.MODE == 'E' ? RecordShape::kCountField + kPlainColumns : kLineSize),
      out_(*out.records),
      buffer_(out.buffer),
      echo_in_(out.echo != nullptr && ctx.cfg.ECHOIN == 'Y' ? out.echo : nullptr),
      echo_out_(out.echo != nullptr && ctx.cfg.ECHOUT == 'Y' ? out.echo : nullptr),
      counts_(counts) {
  shape_.coded = ctx.MODE == 'E';
}

IoResult RecordOutput::put_record(std::string_view record) {
  if (counts_ != nullptr) {
    count_span();
    counts_->add(record);
    counts_->add(mv5::kLineEnd);
  }
  return out_.put_record(record);
}

IoResult RecordOutput::put(const unsigned char* LINE, std::int16_t NCHAR) {
  if (shape_.coded) {
    const int n = files::fast::format_coded(LINE, NCHAR, scratch_);
    return n >= 0 ? put_record(std::string_view(scratch_, static_cast<std::size_t>(n)))
                  : files::write_coded_record(out_, LINE, NCHAR);
  }
  return put_record(
      std::string_view(reinterpret_cast<const char*>(LINE), shape_.record_size(NCHAR)));
}

// An echo record: the carriage-control blank, then the characters.
IoResult RecordOutput::echo(recio::RecordSink& to, const unsigned char* chars, std::int16_t NCHAR) {
  // A count of zero or less still gives an echo record, the lone blank; NCHAR 5 gives 6 bytes.
  const std::size_t shown = NCHAR > 0 ? static_cast<std::size_t>(NCHAR) : 0;
  scratch_[0] = ' ';
  std::memcpy(scratch_ + 1, chars, shown);
  return to.put_record(std::string_view(scratch_, shown + 1));
}

IoResult RecordOutput::put_block(std::string_view laid_out, const unsigned char* in,
                                 std::span<const BlockRecord> records) {
  if (counts_ != nullptr) count_span();
  // laid_out already holds its line ends, so it is counted and buffered as it stands; put_record()
  // below takes records without them.
  if (!echoes() && buffer_ != nullptr) {
    if (counts_ != nullptr) counts_->add(laid_out);
    buffer_->put(laid_out);
    return buffer_->error() == 0 ? IoResult::Ok() : IoResult::System(buffer_->error());
  }
  for (const BlockRecord& rec : records) {
    const char* const out = laid_out.data() + rec.out;
    IoResult r = echo_in(in + rec.in, rec.NCHAR);
    if (!r.ok()) return r;
    r = echo_out(reinterpret_cast<const unsigned char*>(out + shape_.chars_at()), rec.NCHAR);
    if (!r.ok()) return r;
    r = put_record(std::string_view(out, shape_.record_size(rec.NCHAR)));
    if (!r.ok()) return r;
    r = echo_gap();
    if (!r.ok()) return r;
  }
  return IoResult::Ok();
}

}  // namespace mv5::run
