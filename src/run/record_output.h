// The output stage of the fast loops, one thread's and the parallel one's alike: output records
// laid out as a file holds them, built where they go out when the sink takes them in place, and
// put out with their echoes in the order the reference loop keeps (echo as read, echo as
// written, the record, the blank echo record after each pair), so that a failing write stops at
// the same record whichever loop runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "files/coded_record.h"
#include "format.h"
#include "recio/transfer.h"
#include "run/context.h"
#include "run/loop.h"
#include "run/noise_watch.h"

namespace mv5::run {

// How an output record lies in a file: when coded, its count field and then its characters,
// else its characters; each record followed by the line end.
struct RecordShape {
  static constexpr std::size_t kCountField = 3;  // "(I3,...)": columns 1-3 of a coded record
  static constexpr std::size_t kLineEnd = mv5::kLineEnd.size();

  bool coded = false;

  // Where a record's characters begin in its output record.
  std::size_t chars_at() const { return coded ? kCountField : 0; }
  // The bytes of the output record of NCHAR characters, without its line end.
  std::size_t record_size(std::int16_t NCHAR) const {
    return chars_at() + (NCHAR > 0 ? static_cast<std::size_t>(NCHAR) : 0);
  }
  // The same with its line end: what it takes in a block.
  std::size_t line_size(std::int16_t NCHAR) const { return record_size(NCHAR) + kLineEnd; }
  // Lay out the output record whose characters stand at at + chars_at(): its count field when
  // coded (a plain record's NCHAR is 0..80, always a count the field holds).
  void count_field(char* at, std::int16_t NCHAR) const {
    if (coded) files::fast::count_field(NCHAR, at);
  }
  // The same and the line end after it, as a block holds the record.
  void lay_out_line(char* at, std::int16_t NCHAR) const {
    count_field(at, NCHAR);
    char* const end = at + record_size(NCHAR);
    std::memcpy(end, mv5::kLineEnd.data(), kLineEnd);
  }
};

// A record of a block as the parallel loop holds it: its characters as read at `in` in the
// block's input, its output record, followed by its line end, at `out` in the block's output.
struct BlockRecord {
  std::uint32_t in = 0;
  std::uint32_t out = 0;
  std::int16_t NCHAR = 0;
};

class RecordOutput {
 public:
  // The output of a run in ctx.MODE as `out` describes it, with echoes as ctx.cfg asks, every
  // byte put out told to counts (may be null).
  RecordOutput(const RunContext& ctx, const LoopOutput& out, NoiseWatch* counts);
  ~RecordOutput() { count_span(); }
  RecordOutput(const RecordOutput&) = delete;
  RecordOutput& operator=(const RecordOutput&) = delete;

  const RecordShape& shape() const { return shape_; }
  bool echoes() const { return echo_in_ != nullptr || echo_out_ != nullptr; }

  // One record at a time. Room in the output in which the next record can be read and
  // transformed where it goes out, its characters at room() + shape().chars_at(); null where
  // the output has none now, and the record is then built elsewhere and put with put().
  char* room() {
    // A plain record read takes its 80 columns; a plain record written, up to 512 characters;
    // and the line end after it.
    room_at_ = buffer_ != nullptr ? buffer_->room(most_ + RecordShape::kLineEnd) : nullptr;
    // The records built in place are counted a span at a time, once a room does not follow the
    // span: a flush of the buffer leaves its bytes in place until this room is written.
    if (counts_ != nullptr && room_at_ != span_end_) count_span();
    return room_at_;
  }
  // The record built at room() put out, with its count field and line end.
  [[nodiscard]] recio::IoResult put_room(std::int16_t NCHAR) {
    shape_.lay_out_line(room_at_, NCHAR);
    const std::size_t n = shape_.line_size(NCHAR);
    buffer_->commit(n);
    if (counts_ != nullptr) {
      if (span_end_ == nullptr) span_begin_ = room_at_;
      span_end_ = room_at_ + n;
    }
    return recio::IoResult::Ok();
  }
  // The record of LINE(1..NCHAR) put out.
  [[nodiscard]] recio::IoResult put(const unsigned char* LINE, std::int16_t NCHAR);
  // The echoes of a record, as read and as written (each only where it is on), and the blank
  // echo record after each pair (only where both are on).
  [[nodiscard]] recio::IoResult echo_in(const unsigned char* chars, std::int16_t NCHAR) {
    return echo_in_ == nullptr ? recio::IoResult::Ok() : echo(*echo_in_, chars, NCHAR);
  }
  [[nodiscard]] recio::IoResult echo_out(const unsigned char* chars, std::int16_t NCHAR) {
    return echo_out_ == nullptr ? recio::IoResult::Ok() : echo(*echo_out_, chars, NCHAR);
  }
  [[nodiscard]] recio::IoResult echo_gap() {
    if (echo_in_ == nullptr || echo_out_ == nullptr) return recio::IoResult::Ok();
    return echo_in_->put_record(" ");
  }

  // A block of records laid out with their line ends in `laid_out`, their characters as read in
  // `in`: in one piece where there are no echoes and the output's buffer takes it, else record
  // by record with the echoes.
  [[nodiscard]] recio::IoResult put_block(std::string_view laid_out, const unsigned char* in,
                                          std::span<const BlockRecord> records);

 private:
  recio::IoResult echo(recio::RecordSink& to, const unsigned char* chars, std::int16_t NCHAR);
  // A record put through the sink, and its line end, told to counts_.
  recio::IoResult put_record(std::string_view record);
  // The records built in place and not counted yet told to counts_, before any other bytes.
  void count_span() {
    if (span_end_ == nullptr) return;
    counts_->add(std::string_view(span_begin_, static_cast<std::size_t>(span_end_ - span_begin_)));
    span_begin_ = span_end_ = nullptr;
  }

  RecordShape shape_;
  std::size_t most_;  // the largest output record
  recio::RecordSink& out_;
  recio::BufferedSink* buffer_;  // out_'s buffer, where records may be laid out in it
  recio::RecordSink* echo_in_;
  recio::RecordSink* echo_out_;
  NoiseWatch* counts_;
  char* room_at_ = nullptr;           // where room() last gave room
  const char* span_begin_ = nullptr;  // records put in place since counts_ was told
  const char* span_end_ = nullptr;
  char scratch_[files::fast::kRecordRoom];  // an echo, or a record built here
};

}  // namespace mv5::run
