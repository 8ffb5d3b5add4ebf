// Transfers: one read or one write through a layout, item by item.
//
//   WriteTransfer(sink, layout).integer(n).list(LINE, NCHAR).end();
//   ReadTransfer(source, layout).integer(NCHAR).list(LINE, NCHAR).end();
//
// The walk over the layout carries out blank columns, literals and record ends on its way to the
// next data descriptor; when items remain at the closing parenthesis, after a data descriptor was
// seen, the record ends and the walk starts the layout again; at the end of the transfer it stops
// at the first data descriptor it meets. The first error sticks: later items are ignored and
// end() returns it. A transfer allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recio/errors.h"
#include "recio/layout.h"

namespace mv5::recio {

// A sink whose bytes go to a regular file at known places, so that pieces of output made side
// by side can each be written where it belongs, in any order and from several threads.
class PlacedSink {
 public:
  // Start: what is buffered is written out, and `at` gets the place of the next byte; false where
  // the sink cannot take placed writes (nothing is then changed but the buffer written out).
  [[nodiscard]] virtual bool begin_placed(std::uint64_t& at) = 0;
  // Write all of `bytes` at `at`; from several threads at once for places that do not overlap.
  [[nodiscard]] virtual IoResult put_placed(std::string_view bytes, std::uint64_t at) = 0;
  // Done: the records put out next go at `end`, after every placed byte.
  [[nodiscard]] virtual IoResult end_placed(std::uint64_t end) = 0;

 protected:
  PlacedSink() = default;
  ~PlacedSink() = default;
};

// Where written records go: a file (each record then CR LF) or the console.
class RecordSink {
 public:
  // Put out one complete record.
  [[nodiscard]] virtual IoResult put_record(std::string_view record) = 0;
  // Scratch space in which a transfer builds its record.
  std::string& scratch() { return scratch_; }

 protected:
  RecordSink() { scratch_.reserve(1024); }
  ~RecordSink() = default;

 private:
  std::string scratch_;
};

// Where read records come from: a file, the console, or one line held in memory.
class RecordSource {
 public:
  // The next record (valid until the next call), the end of the data, or an error.
  [[nodiscard]] virtual IoResult next_record(std::string_view& record) = 0;

 protected:
  ~RecordSource() = default;
};

// Reads exactly one line, then reports the end.
class OneLineSource final : public RecordSource {
 public:
  explicit OneLineSource(std::string_view line) : line_(line) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override;

 private:
  std::string_view line_;
  bool used_ = false;
};

// The position in a layout, shared by reads and writes.
class LayoutWalk {
 public:
  explicit LayoutWalk(const Layout& layout) : layout_(layout) {}
  const Layout& layout() const { return layout_; }

 protected:
  // Walk to the next data descriptor (nullptr where the walk ends), carrying out blank columns,
  // literals and record ends on the way through the transfer's own skip(n), literal(d) and
  // end_record(); the last two return false when the transfer has failed.
  template <typename Transfer>
  const Descriptor* walk(Transfer& transfer, bool items_remain);

  const Layout& layout_;
  std::size_t pos_ = 0;
  int repeat_left_ = 0;
  const Descriptor* current_ = nullptr;
  bool data_seen_ = false;
};

class WriteTransfer : private LayoutWalk {
 public:
  WriteTransfer(RecordSink& sink, const Layout& layout);
  WriteTransfer(const WriteTransfer&) = delete;
  WriteTransfer& operator=(const WriteTransfer&) = delete;

  WriteTransfer& integer(std::int32_t value);
  // One character item of text.size() characters.
  WriteTransfer& chars(std::string_view text);
  // count one-character items.
  WriteTransfer& list(const unsigned char* elements, int count);
  // Finish the walk and put out the last record.
  [[nodiscard]] IoResult end();

 private:
  friend class LayoutWalk;
  const Descriptor* next_data(bool items_remain) { return walk(*this, items_remain); }
  void skip(int n) { record_.append(static_cast<std::size_t>(n), ' '); }
  bool literal(const Descriptor& d) {
    record_.append(layout_.literal(d));
    return true;
  }
  bool end_record() {
    put_record();
    return result_.ok();
  }
  void put_record();

  RecordSink& sink_;
  std::string& record_;
  IoResult result_;
};

class ReadTransfer : private LayoutWalk {
 public:
  ReadTransfer(RecordSource& source, const Layout& layout);
  ReadTransfer(const ReadTransfer&) = delete;
  ReadTransfer& operator=(const ReadTransfer&) = delete;

  ReadTransfer& integer(std::int16_t& value);
  ReadTransfer& integer(std::int32_t& value);
  // One character item of n characters.
  ReadTransfer& chars(char* item, int n);
  // count one-character items.
  ReadTransfer& list(unsigned char* elements, int count);
  [[nodiscard]] IoResult end();

 private:
  friend class LayoutWalk;
  const Descriptor* next_data(bool items_remain) { return walk(*this, items_remain); }
  void skip(int n) { column_ += static_cast<std::size_t>(n); }
  bool literal(const Descriptor&) {
    result_ = IoResult::Format(kErrLayout);  // a literal cannot be read
    return false;
  }
  bool end_record() {
    next_record();
    return result_.ok();
  }
  void next_record();
  // Read an Iw field at the current column into a 32-bit value.
  IoResult read_integer(int width, std::int64_t& value);
  char column();  // the next column of the record, a blank beyond its end

  RecordSource& source_;
  std::string_view record_;
  std::size_t column_ = 0;
  IoResult result_;
};

// Read one integer field of `width` columns from text, by the rules of an Iw field (blanks and
// tabs are zeros, a comma ends the field, a sign and digits). For tools that check single fields.
[[nodiscard]] IoResult parse_integer_field(std::string_view text, int width, std::int32_t& value);

}  // namespace mv5::recio
