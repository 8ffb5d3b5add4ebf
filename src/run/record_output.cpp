/*
 * Puts output records out by a path chosen at construction from what the sink can do. For one
 * record, the caller asks room() for a place, builds the characters there and finishes with
 * put_room(); when room() gives null, put() sends a record built elsewhere. put_block() handles
 * many records, whole or one by one. Echoes and coded records built here share scratch_, so each
 * is put out before the next is laid out.
 */
#include "run/record_output.h"

#include <cstring>

#include "files/coded_file.h"

namespace mv5::run {

using recio::IoResult;

namespace {

// Asked once, at the start of a run: a sink that takes records in place keeps taking them.
recio::InPlaceSink* in_place(recio::RecordSink& out) {
  auto* const sink = dynamic_cast<recio::InPlaceSink*>(&out);
  return sink != nullptr && sink->takes_laid_out_records() ? sink : nullptr;
}

}  // namespace

RecordOutput::RecordOutput(const RunContext& ctx, recio::RecordSink& out, recio::RecordSink* echo)
    : out_(out),
      in_place_(in_place(out)),
      echo_in_(echo != nullptr && ctx.cfg.ECHOIN == 'Y' ? echo : nullptr),
      echo_out_(echo != nullptr && ctx.cfg.ECHOUT == 'Y' ? echo : nullptr) {
  shape_.coded = ctx.MODE == 'E';
}

char* RecordOutput::room() {
  // A plain record read takes its 80 columns; a plain record written, up to 512 characters.
  const std::size_t most = shape_.coded ? RecordShape::kCountField + kPlainColumns : kLineSize;
  room_at_ = in_place_ != nullptr ? in_place_->room(most) : nullptr;
  return room_at_;
}

IoResult RecordOutput::put_room(std::int16_t NCHAR) {
  // Needs a non-null place from the latest room() call. The characters already stand behind the
  // count field, so only that is filled in: coded with NCHAR 5, 8 bytes are put.
  shape_.count_field(room_at_, NCHAR);
  return in_place_->put_room(shape_.record_size(NCHAR));
}

IoResult RecordOutput::put(const unsigned char* LINE, std::int16_t NCHAR) {
  if (shape_.coded) {
    const int n = files::fast::format_coded(LINE, NCHAR, scratch_);
    return n >= 0 ? out_.put_record(std::string_view(scratch_, static_cast<std::size_t>(n)))
                  : files::write_coded_record(out_, LINE, NCHAR);
  }
  return out_.put_record(
      std::string_view(reinterpret_cast<const char*>(LINE), shape_.record_size(NCHAR)));
}

// An echo record: the carriage-control blank, then the characters.
IoResult RecordOutput::echo(recio::RecordSink& to, const unsigned char* chars, std::int16_t NCHAR) {
  // A count of zero or less still gives an echo record, the lone blank.
  const std::size_t shown = NCHAR > 0 ? static_cast<std::size_t>(NCHAR) : 0;
  scratch_[0] = ' ';
  std::memcpy(scratch_ + 1, chars, shown);
  return to.put_record(std::string_view(scratch_, shown + 1));
}

IoResult RecordOutput::echo_gap() {
  if (echo_in_ == nullptr || echo_out_ == nullptr) return IoResult::Ok();
  return echo_in_->put_record(" ");
}

IoResult RecordOutput::put_block(std::string_view laid_out, const unsigned char* in,
                                 std::span<const BlockRecord> records) {
  // Without echoes nothing has to go between two records, so the block can go out whole, line ends
  // included.
  if (!echoes() && in_place_ != nullptr) return in_place_->put_laid_out(laid_out);
  for (const BlockRecord& rec : records) {
    const char* const out = laid_out.data() + rec.out;
    IoResult r = echo_in(in + rec.in, rec.NCHAR);
    if (!r.ok()) return r;
    // The echo starts past the count field, so it shows a coded record's characters alone.
    r = echo_out(reinterpret_cast<const unsigned char*>(out + shape_.chars_at()), rec.NCHAR);
    if (!r.ok()) return r;
    // The slice stops before the line end laid out in the block.
    r = out_.put_record(std::string_view(out, shape_.record_size(rec.NCHAR)));
    if (!r.ok()) return r;
    r = echo_gap();
    if (!r.ok()) return r;
  }
  return IoResult::Ok();
}

}  // namespace mv5::run
