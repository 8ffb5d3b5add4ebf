// Lines and fields from arbitrary bytes: the bytes are cut into lines by both line rules, with a
// read buffer of any size, and must give the same lines as the plain byte-by-byte rules; every
// file line is then read through each of the program's record layouts, whose fields must hold
// exactly the columns they cover.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "format.h"
#include "memory.h"
#include "recio/layout.h"
#include "recio/lines.h"
#include "recio/transfer.h"

using mv5::recio::IoResult;
using mv5::recio::Layout;
using mv5::recio::LineReader;
using mv5::recio::LineRules;
using mv5::recio::OneLineSource;
using mv5::recio::ReadTransfer;
using mv5::recio::StringSource;

namespace {

const Layout kCoded("(I3,512A1)");
const Layout kKey("(I10)");
const Layout kHeader("(1X,A21,10X,I3,13X)");
const Layout kConfigInt("(I1,72A1)");
const Layout kConfigChar("(A1,72A1)");
const Layout kPlain("(512A1)");

// Column c (from 0) of a line as a read sees it: a blank beyond its end.
char column(std::string_view line, std::size_t c) { return c < line.size() ? line[c] : ' '; }

// The value of an Iw field whose columns hold only digits and blanks (blanks count as zeros), or
// -1 when they hold anything else.
long long plain_digits(std::string_view line, std::size_t from, int width) {
  long long v = 0;
  for (int i = 0; i < width; ++i) {
    char c = column(line, from + static_cast<std::size_t>(i));
    if (c == ' ') c = '0';
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Whether an Iw field meets a character that can never be part of a number before any comma.
bool holds_junk(std::string_view line, std::size_t from, int width) {
  for (int i = 0; i < width; ++i) {
    char c = column(line, from + static_cast<std::size_t>(i));
    if (c == ',') return false;
    if (!(c == ' ' || c == '\t' || c == '+' || c == '-' || (c >= '0' && c <= '9'))) return true;
  }
  return false;
}

// The column after an Iw field at `from`: a comma ends the field early.
std::size_t field_end(std::string_view line, std::size_t from, int width) {
  for (int i = 0; i < width; ++i) {
    if (column(line, from + static_cast<std::size_t>(i)) == ',') {
      return from + static_cast<std::size_t>(i) + 1;
    }
  }
  return from + static_cast<std::size_t>(width);
}

// Check an integer field read at `from`: digits and blanks give their value, junk an error.
void check_integer(const IoResult& r, long long value, std::string_view line, std::size_t from,
                   int width, long long lo, long long hi) {
  long long expect = plain_digits(line, from, width);
  if (expect >= 0) {
    if (expect <= hi) {
      MV5_FUZZ_CHECK(r.ok());
      MV5_FUZZ_CHECK(value == expect);
    } else {
      MV5_FUZZ_CHECK(r.failed());
    }
  }
  if (holds_junk(line, from, width)) MV5_FUZZ_CHECK(r.failed());
  if (r.failed()) {
    MV5_FUZZ_CHECK(r.number == mv5::recio::kErrConversion || r.number == mv5::recio::kErrField);
    MV5_FUZZ_CHECK(r.category == mv5::recio::Category::kDataFormat);
  }
  if (r.ok()) MV5_FUZZ_CHECK(value >= lo && value <= hi);
}

void check_chars(const char* got, std::size_t n, std::string_view line, std::size_t from) {
  for (std::size_t i = 0; i < n; ++i) MV5_FUZZ_CHECK(got[i] == column(line, from + i));
}

void read_through_layouts(std::string_view line) {
  unsigned char LINE[mv5::kLineSize];
  {
    // A coded record read in one transfer, count and all 512 characters.
    std::int16_t NCHAR = -7;
    std::memset(LINE, 0, sizeof LINE);
    OneLineSource src(line);
    IoResult r = ReadTransfer(src, kCoded).integer(NCHAR).list(LINE, mv5::kLineSize).end();
    check_integer(r, NCHAR, line, 0, 3, -99, 999);
    if (r.ok())
      check_chars(reinterpret_cast<char*>(LINE), mv5::kLineSize, line, field_end(line, 0, 3));
  }
  {
    std::int32_t key = -7;
    OneLineSource src(line);
    IoResult r = ReadTransfer(src, kKey).integer(key).end();
    check_integer(r, key, line, 0, 10, -999999999, 2147483647);
  }
  {
    char VERIN[21];
    std::int32_t HASHIN = -7;
    OneLineSource src(line);
    IoResult r = ReadTransfer(src, kHeader).chars(VERIN, 21).integer(HASHIN).end();
    check_integer(r, HASHIN, line, 32, 3, -99, 999);
    check_chars(VERIN, 21, line, 1);
  }
  {
    std::int16_t KIND = -7;
    char REMARK[72];
    OneLineSource src(line);
    IoResult r = ReadTransfer(src, kConfigInt)
                     .integer(KIND)
                     .list(reinterpret_cast<unsigned char*>(REMARK), 72)
                     .end();
    check_integer(r, KIND, line, 0, 1, 0, 9);
    if (r.ok()) check_chars(REMARK, 72, line, field_end(line, 0, 1));
  }
  {
    char flag = 0;
    char REMARK[72];
    OneLineSource src(line);
    IoResult r = ReadTransfer(src, kConfigChar)
                     .chars(&flag, 1)
                     .list(reinterpret_cast<unsigned char*>(REMARK), 72)
                     .end();
    MV5_FUZZ_CHECK(r.ok());
    check_chars(&flag, 1, line, 0);
    check_chars(REMARK, 72, line, 1);
  }
  for (int count : {mv5::kPlainColumns, mv5::kLineSize}) {
    std::memset(LINE, 0, sizeof LINE);
    OneLineSource src(line);
    IoResult r = ReadTransfer(src, kPlain).list(LINE, count).end();
    MV5_FUZZ_CHECK(r.ok());
    check_chars(reinterpret_cast<char*>(LINE), static_cast<std::size_t>(count), line, 0);
  }
  {
    // A second record is needed when the items outrun the layout: one line has none.
    std::int32_t a = 0, b = 0;
    OneLineSource src(line);
    IoResult r = ReadTransfer(src, kKey).integer(a).integer(b).end();
    MV5_FUZZ_CHECK(!r.ok());
  }
}

// Every line a LineReader gives must be the plain rule's line, cut to kMaxKept bytes.
void check_lines(const std::string& bytes, LineRules rules, std::size_t buffer_size,
                 bool with_layouts) {
  const std::vector<std::string> expect =
      rules == LineRules::kFile ? mv5fuzz::file_lines(bytes) : mv5fuzz::console_lines(bytes);
  StringSource source(bytes);
  LineReader reader(source, rules, buffer_size);
  std::size_t n = 0;
  for (;;) {
    LineReader::Status s = reader.next();
    MV5_FUZZ_CHECK(s != LineReader::Status::kError);
    if (s == LineReader::Status::kEnd) break;
    MV5_FUZZ_CHECK(n < expect.size());
    const std::string& whole = expect[n];
    ++n;
    std::string_view kept = std::string_view(whole).substr(0, LineReader::kMaxKept);
    MV5_FUZZ_CHECK(reader.line() == kept);
    MV5_FUZZ_CHECK(reader.length() == whole.size());
    MV5_FUZZ_CHECK(reader.line_number() == n);
    MV5_FUZZ_CHECK(reader.offset() <= bytes.size());
    if (with_layouts && rules == LineRules::kFile && n <= 16) read_through_layouts(reader.line());
  }
  MV5_FUZZ_CHECK(n == expect.size());
  // The end is where it stays.
  MV5_FUZZ_CHECK(reader.next() == LineReader::Status::kEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the read buffer, so that line ends fall on every buffer edge.
  const std::size_t buffer_size = 1 + data[0] % 64;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  check_lines(bytes, LineRules::kFile, buffer_size, true);
  check_lines(bytes, LineRules::kConsole, buffer_size, false);
  // Lines longer than kMaxKept: the bytes repeated past it, when they hold few line ends.
  const auto ends =
      std::count_if(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
  if (bytes.size() < 64 && !bytes.empty() && ends <= 2) {
    std::string longer;
    while (longer.size() <= LineReader::kMaxKept + 8) longer += bytes;
    check_lines(longer, LineRules::kFile, 1 << 16, false);
    check_lines(longer, LineRules::kConsole, 1 + data[0] * 16u, false);
  }
  return 0;
}
