#include "files/coded_record.h"

#include <cstring>

#include "recio/layout.h"
#include "recio/transfer.h"

namespace mv5::files {

using recio::IoResult;
using recio::Layout;
using recio::ReadTransfer;
using recio::WriteTransfer;

namespace {
const Layout kCoded("(I3,512A1)");

// Reads the count field alone, so that a count above 512 is refused before its characters.
const Layout kCount("(I3)");
}  // namespace

IoResult write_coded_record(recio::RecordSink& sink, const unsigned char* LINE,
                            std::int16_t NCHAR) {
  return WriteTransfer(sink, kCoded).integer(NCHAR).list(LINE, NCHAR).end();
}

namespace {

// A source that hands the same record to a second transfer.
class Again final : public recio::RecordSource {
 public:
  explicit Again(std::string_view record) : record_(record) {}
  IoResult next_record(std::string_view& record) override {
    record = record_;
    return IoResult::Ok();
  }

 private:
  std::string_view record_;
};

// Holds on to the record that a transfer read, so it can be looked at first.
class Peek final : public recio::RecordSource {
 public:
  explicit Peek(recio::RecordSource& inner) : inner_(inner) {}
  IoResult next_record(std::string_view& record) override {
    IoResult r = inner_.next_record(record);
    if (r.ok()) record_ = record;
    return r;
  }
  std::string_view record() const { return record_; }

 private:
  recio::RecordSource& inner_;
  std::string_view record_;
};

}  // namespace

IoResult read_coded_record(recio::RecordSource& source, unsigned char* LINE, std::int16_t& NCHAR) {
  Peek peek(source);
  std::int16_t count = 0;
  IoResult r = ReadTransfer(peek, kCount).integer(count).end();
  if (!r.ok()) return r;
  // The encoder writes all three columns of the count, and a program that drops trailing blanks
  // never shortens it, since it ends in a digit: a line of one or two columns is a file cut off
  // inside a count, which must not decode as a record of blanks.
  const std::size_t columns = peek.record().size();
  if (columns > 0 && columns < 3) return IoResult::Format(recio::kErrShortCount);
  if (count > kLineSize) return IoResult::Format(recio::kErrCountTooLarge);
  NCHAR = count;
  if (count <= 0) return IoResult::Ok();
  Again again(peek.record());
  std::int16_t same = 0;
  return ReadTransfer(again, kCoded).integer(same).list(LINE, count).end();
}

}  // namespace mv5::files

namespace mv5::files::fast {

recio::IoResult read_coded_by_interpreter(std::string_view line, unsigned char* LINE,
                                          std::int16_t& NCHAR) {
  recio::OneLineSource one(line);
  return read_coded_record(one, LINE, NCHAR);
}

int format_coded(const unsigned char* LINE, std::int16_t NCHAR, char* out) {
  if (NCHAR < 0 || NCHAR > kLineSize) return -1;
  count_field(NCHAR, out);
  std::memcpy(out + 3, LINE, static_cast<std::size_t>(NCHAR));
  return 3 + NCHAR;
}

}  // namespace mv5::files::fast
