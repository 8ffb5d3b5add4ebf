// Lines of files and of the console, read from bytes; buffered writing.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "recio/lines.h"

namespace mv5::recio {
namespace {

// Every line of `data`, read with a buffer of `buffer_size` bytes.
std::vector<std::string> read_all(const std::string& data, LineRules rules,
                                  std::size_t buffer_size) {
  // The reader draws its bytes from this source, which therefore has to stay alive as long as the
  // reader.
  StringSource source(data);
  LineReader reader(source, rules, buffer_size);
  std::vector<std::string> lines;
  for (;;) {
    LineReader::Status s = reader.next();
    if (s != LineReader::Status::kOk) {
      // A read error would also leave the loop, so the status is checked to keep it from passing
      // as a short input.
      EXPECT_EQ(s, LineReader::Status::kEnd);
      EXPECT_EQ(reader.next(), LineReader::Status::kEnd) << "the end stays the end";
      return lines;
    }
    // The line is copied out before the next call of next() moves the reader on.
    lines.emplace_back(reader.line());
  }
}

using Text = std::vector<std::string>;

// Small buffers put every byte, a CR LF pair included, at a buffer boundary somewhere.
const std::size_t kBufferSizes[] = {1, 2, 3, 5, 1 << 16};

TEST(RecioLines, FileLineEnds) {
  const std::string z(1, '\x1a');
  struct Case {
    std::string data;
    Text lines;
  };
  // A CR ends a line by itself and swallows one LF right after it. In "a\r\r\nb" the first CR ends
  // "a" and the second, with its LF, ends an empty line. The case with a zero byte gives its
  // length, since the string would otherwise stop at that byte.
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"one\r\ntwo", {"one", "two"}},  // a last line without a line end
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\r\r\nb\r\n", {"a", "", "b"}},  // only the LF right after a CR is skipped
      {"a\n\rb", {"a", "", "b"}},
      {"ab\r\n\n", {"ab", ""}},
      {z, {}},
      {z + "after\r\n", {}},
      {"a\r\n" + z + "\r\nmore\r\n", {"a"}},  // Ctrl-Z where a line begins ends the input
      {"a\r" + z + "b", {"a"}},
      {"a\n" + z, {"a"}},
      {"a" + z + "b\r\n", {"a" + z + "b"}},  // inside a line it is an ordinary byte
      {"a\r\n\r\n" + z, {"a", ""}},
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
  };
  for (const Case& c : cases) {
    for (std::size_t size : kBufferSizes) {
      // The result must not depend on the buffer size: with one byte at a time, the reader has to
      // remember a CR across fills to skip the LF.
      EXPECT_EQ(read_all(c.data, LineRules::kFile, size), c.lines)
          << testing::PrintToString(c.data) << " buffer " << size;
    }
  }
}

TEST(RecioLines, ConsoleLineEnds) {
  const std::string z(1, '\x1a');
  struct Case {
    std::string data;
    Text lines;
  };
  // Here LF alone ends a line, so a CR inside it is kept and "a\r\r\n" gives "a\r". Ctrl-Z is an
  // ordinary character that does not end the input.
  const Case cases[] = {
      {"", {}},
      {"E\n", {"E"}},
      {"E\r\n", {"E"}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"a\rb\n", {"a\rb"}},  // only a CR just before the LF goes
      {"a\r\r\n", {"a\r"}},
      {"ab", {"ab"}},  // typed but not ended by Return
      {z + "\n" + "x\n", {z, "x"}},
      {"one\ntwo\n", {"one", "two"}},
  };
  for (const Case& c : cases) {
    for (std::size_t size : kBufferSizes) {
      EXPECT_EQ(read_all(c.data, LineRules::kConsole, size), c.lines)
          << testing::PrintToString(c.data) << " buffer " << size;
    }
  }
}

TEST(RecioLines, LongLineIsCutToWhatIsKeptAndTheNextLineIsIntact) {
  const std::size_t kept = LineReader::kMaxKept;
  // The line is far longer than what is kept, so the smaller buffers have to be refilled many
  // times while its tail is dropped.
  const std::size_t length = kept * 5 + 17;
  std::string longline;
  for (std::size_t i = 0; i < length; ++i) longline.push_back(static_cast<char>('a' + i % 26));
  for (LineRules rules : {LineRules::kFile, LineRules::kConsole}) {
    for (std::size_t size : {std::size_t{7}, std::size_t{1000}, kept, std::size_t{1} << 16}) {
      StringSource source("first\r\n" + longline + "\r\nnext\r\n");
      LineReader reader(source, rules, size);
      ASSERT_EQ(reader.next(), LineReader::Status::kOk);
      EXPECT_EQ(reader.line(), "first");
      ASSERT_EQ(reader.next(), LineReader::Status::kOk);
      EXPECT_EQ(reader.line(), longline.substr(0, kept)) << "buffer " << size;
      // The length counts the dropped bytes too, so comparing it with the size of line() tells
      // whether a line was cut.
      EXPECT_EQ(reader.length(), length) << "buffer " << size;
      ASSERT_EQ(reader.next(), LineReader::Status::kOk);
      // The tail has to be read up to its line end; otherwise its remainder would come back as the
      // next line.
      EXPECT_EQ(reader.line(), "next") << "buffer " << size;
      EXPECT_EQ(reader.line_number(), 3u);
      EXPECT_EQ(reader.next(), LineReader::Status::kEnd);
    }
  }
}

TEST(RecioLines, LongLastLineWithoutLineEnd) {
  const std::string longline(LineReader::kMaxKept * 2, 'q');
  StringSource source(longline);
  LineReader reader(source, LineRules::kFile, 100);
  ASSERT_EQ(reader.next(), LineReader::Status::kOk);
  EXPECT_EQ(reader.line(), longline.substr(0, LineReader::kMaxKept));
  // The end of the data ends the line, and the bytes beyond the kept part are still counted.
  EXPECT_EQ(reader.length(), longline.size());
  EXPECT_EQ(reader.next(), LineReader::Status::kEnd);
}

TEST(RecioLines, LineLengthAndOffsetCountEveryByte) {
  StringSource source("abc\r\nde\nf");
  LineReader reader(source, LineRules::kFile, 2);
  ASSERT_EQ(reader.next(), LineReader::Status::kOk);
  EXPECT_EQ(reader.length(), 3u);
  ASSERT_EQ(reader.next(), LineReader::Status::kOk);
  EXPECT_EQ(reader.line(), "de");
  // The offset includes line ends: "abc" with CR LF is 5 bytes and "de" with LF is 3, 8 in all.
  // The two-byte buffer makes the count run across several fills.
  EXPECT_EQ(reader.offset(), 8u);
  ASSERT_EQ(reader.next(), LineReader::Status::kOk);
  EXPECT_EQ(reader.line(), "f");
  EXPECT_EQ(reader.line_number(), 3u);
}

// A source that gives some bytes, then fails.
class FailingSource final : public ByteSource {
 public:
  explicit FailingSource(std::string first) : first_(std::move(first)) {}
  long read(char* buf, std::size_t n) override {
    if (!first_.empty()) {
      // At most n bytes are handed over; the rest stays in first_ for the next call.
      std::size_t take = std::min(n, first_.size());
      first_.copy(buf, take);
      first_.erase(0, take);
      return static_cast<long>(take);
    }
    // The cause travels in errno, and the result -1 sets a failure apart from the end of the data.
    errno = EIO;
    return -1;
  }

 private:
  std::string first_;
};

TEST(RecioLines, ReadErrorIsReportedNotTakenForTheEnd) {
  // The failure comes before any byte, right after a complete line, and in the middle of a line.
  for (const char* data : {"", "ab\r\n", "partial"}) {
    FailingSource source(data);
    LineReader reader(source, LineRules::kFile, 4);
    LineReader::Status s;
    while ((s = reader.next()) == LineReader::Status::kOk) {
    }
    EXPECT_EQ(s, LineReader::Status::kError) << data;
    EXPECT_EQ(reader.error(), EIO) << data;
    // An error stays an error on the next call and does not turn into the end.
    EXPECT_EQ(reader.next(), LineReader::Status::kError) << data;
  }
}

// A sink that takes `room` bytes and then fails with ENOSPC.
class SmallSink final : public ByteSink {
 public:
  explicit SmallSink(std::size_t room) : room_(room) {}
  [[nodiscard]] bool write(const char* p, std::size_t n) override {
    // A write that does not fit is refused whole and takes no room. This also keeps the unsigned
    // subtraction below from wrapping.
    if (n > room_) {
      errno = ENOSPC;
      return false;
    }
    room_ -= n;
    data.append(p, n);
    return true;
  }
  std::string data;

 private:
  std::size_t room_;
};

TEST(RecioLines, BufferedSinkKeepsOrderAndTheFirstError) {
  {
    StringSink sink;
    // After "ab" and "c" the buffer holds three of its four bytes, so these must go out before the
    // seven-byte text for the order to hold.
    BufferedSink out(sink, 4);
    out.put("ab");
    out.put('c');
    out.put("defghij");  // larger than the buffer
    out.put('k');
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.data, "abcdefghijk");
    // The parts are 2 + 1 + 7 + 1 = 11 bytes, counted whether or not they passed through the
    // buffer.
    EXPECT_EQ(out.bytes_written(), 11u);
  }
  {
    SmallSink sink(3);
    // The buffer has room for all six bytes, so the sink's limit of three shows up at the flush
    // and not at the put.
    BufferedSink out(sink, 8);
    out.put("abcdef");
    EXPECT_TRUE(sink.data.empty()) << "nothing goes out before the buffer fills or is flushed";
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
    out.put("x");
    EXPECT_FALSE(out.flush()) << "the first error sticks";
    EXPECT_EQ(out.error(), ENOSPC);
  }
}

}  // namespace
}  // namespace mv5::recio
