// Faults of what a run puts on a stream when its input fails: a decode to standard output that
// meets a damaged line writes every record before it, with one thread or many, to a pipe or to
// a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults_common.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

// The lines of a text, each with its CR LF.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end + 2 - at));
  }
  return lines;
}

std::string first_lines(const std::vector<std::string>& lines, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += lines[i];
  return out;
}

TEST(FaultsStreams, DecodeToStandardOutputWritesEveryRecordBeforeADamagedLine) {
  std::string plain;
  for (int i = 1; i <= 20000; ++i) {
    plain += "line " + std::to_string(i) + " of a text long enough for many threads\r\n";
  }
  Folder f(plain);
  ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "good.mv5", "plain.txt"}).status, 0);
  const std::vector<std::string> coded = lines_of(f.dir.read("good.mv5"));
  const std::vector<std::string> decoded = lines_of(plain);
  const std::string not_a_number =
      "a number field holds something other than a number, or a number too large";
  struct Case {
    std::size_t line;  // the damaged line of the coded file, the header being line 1
    std::string damaged;
    std::string reason;
  };
  const Case cases[] = {
      {2, "xyz" + coded[1].substr(3), not_a_number},
      {3, " 4\r\n", "a coded line ends inside its three-column count"},
      {1000, "xyz" + coded[999].substr(3), not_a_number},
      {12345, "999" + coded[12344].substr(3), "a coded line's count is above 512"},
      {20001, "xyz" + coded[20000].substr(3), not_a_number},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = coded;
    lines[c.line - 1] = c.damaged;
    std::string bad;
    for (const std::string& l : lines) bad += l;
    f.dir.write("bad.mv5", bad);
    for (const char* threads : {"1", "8"}) {
      for (const bool to_file : {false, true}) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ", --threads " + threads +
                     (to_file ? ", to a file" : ", to a pipe"));
        mv5test::Run r;
        if (to_file) r.stdout_file = f.path("out.txt");
        Outcome o = f.batch(
            {"decode", "-q", "--threads", threads, "-k", "keys.txt", "--stdout", "bad.mv5"}, r);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "marvesk5: error: the input 'bad.mv5' line " + std::to_string(c.line) +
                             ": " + c.reason +
                             "\nmarvesk5: hint: a coded line begins with its count of characters, "
                             "right-aligned in columns 1-3\n");
        const std::string out = to_file ? f.dir.read("out.txt") : o.out;
        EXPECT_EQ(out.size(), first_lines(decoded, c.line - 2).size());
        EXPECT_TRUE(out == first_lines(decoded, c.line - 2));
      }
    }
  }
}

}  // namespace
