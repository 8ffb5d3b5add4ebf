// The batch command line on inputs large enough to be split among threads, through real files:
// the same coded bytes as one thread, the text back from either, and a write failure reported
// as in one thread with nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "faults_common.h"
#include "harness.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

// Some megabytes of lines of 0 to 80 characters, words and blanks, none ending in a blank, so
// that the text comes back unchanged.
std::string text_of(std::size_t bytes) {
  std::uint64_t s = 12345;
  auto below = [&s](unsigned n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((s >> 33) % n);
  };
  std::string text;
  text.reserve(bytes + 100);
  while (text.size() < bytes) {
    const unsigned length = below(81);
    std::string line;
    while (line.size() < length) {
      if (!line.empty()) {
        if (line.size() + 1 >= length) break;  // no room for a letter after the blank
        line += ' ';
      }
      for (unsigned k = 1 + below(9); k > 0 && line.size() < length; --k) {
        line += static_cast<char>('a' + below(26));
      }
    }
    text += line + "\r\n";
  }
  return text;
}

Settings kind(const char* k) {
  Settings s;
  s.KIND = k;
  return s;
}

TEST(BatchThreads, SplitRunsWriteWhatOneThreadWrites) {
  // More than one block of 4 MiB of characters, so that blocks follow one another.
  const std::string text = text_of(5u << 20);
  for (const char* k : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("kind ") + k);
    Folder f(text, kind(k));
    for (const char* threads : {"1", "4"}) {
      const std::string coded = std::string("coded") + threads + ".mv5";
      const std::string back = std::string("back") + threads + ".txt";
      ASSERT_EQ(f.batch({"encode", "-q", "--threads", threads, "-k", "keys.txt", "-o", coded,
                         "plain.txt"})
                    .status,
                0);
      ASSERT_EQ(f.batch({"decode", "-q", "--threads", threads, "-k", "keys.txt", "-o", back,
                         "coded1.mv5"})
                    .status,
                0);
    }
    EXPECT_TRUE(f.dir.read("coded1.mv5") == f.dir.read("coded4.mv5"));
    EXPECT_TRUE(f.dir.read("back1.txt") == text);
    EXPECT_TRUE(f.dir.read("back4.txt") == text);
  }
}

TEST(BatchThreads, AFullDeviceEndsASplitRunAsItEndsOneThread) {
  Folder f(text_of(3u << 20));
  ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status, 0);
  const Snapshot before = snapshot(f.dir);
  for (const char* mode : {"encode", "decode"}) {
    const std::string input = std::string(mode) == "encode" ? "plain.txt" : "coded.mv5";
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(mode) + " threads " + threads);
      const Outcome o =
          f.batch({mode, "--threads", threads, "-k", "keys.txt", "-o", "/dev/full", input});
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.err, "marvesk5: error: cannot write '/dev/full': No space left on device\n");
      EXPECT_EQ(snapshot(f.dir), before);
    }
  }
}

TEST(BatchThreads, StandardInputFromAPipeIsSplitAsAFileIs) {
  const std::string text = text_of(6u << 20);
  Folder f(text);
  mv5test::Run in;
  in.input = text;
  for (const char* threads : {"1", "4"}) {
    const Outcome o = f.batch({"encode", "-q", "--threads", threads, "-k", "keys.txt", "-o",
                               std::string("coded") + threads + ".mv5", "-"},
                              in);
    ASSERT_EQ(o.status, 0) << o.err;
  }
  const std::string coded = f.dir.read("coded1.mv5");
  EXPECT_TRUE(coded == f.dir.read("coded4.mv5"));
  // A damaged count field in a later block: the same line number in the report either way.
  std::string damaged = coded;
  const std::size_t at = damaged.find("\r\n", damaged.size() * 2 / 3) + 2;
  damaged.replace(at, 3, "x12");
  const std::size_t line = static_cast<std::size_t>(
      std::count(damaged.begin(), damaged.begin() + static_cast<long>(at), '\n') + 1);
  in.input = damaged;
  std::vector<Outcome> got;
  for (const char* threads : {"1", "4"}) {
    got.push_back(f.batch(
        {"decode", "-q", "--threads", threads, "-k", "keys.txt", "-o", "back.txt", "-"}, in));
  }
  EXPECT_EQ(got[0].status, 2);
  EXPECT_NE(got[0].err.find("line " + std::to_string(line) + ":"), std::string::npos) << got[0].err;
  EXPECT_EQ(got[1].status, got[0].status);
  EXPECT_EQ(got[1].err, got[0].err);
  EXPECT_FALSE(f.dir.exists("back.txt"));
}

TEST(BatchThreads, StandardInputFromAFileReadInPartIsSplitFromWhereItStands) {
  // Another program read the first 1000 bytes of the file that is standard input: the run goes
  // on from there, as one thread does.
  const std::string text = text_of(6u << 20);
  Folder f(text);
  f.dir.write("skipped.txt", std::string(998, 's') + "\r\n" + text);
  mv5test::Run sh;
  sh.program = "/bin/sh";
  sh.cwd = f.dir.path();
  sh.no_stdin = true;
  sh.args = {"-c",
             "exec < skipped.txt; dd bs=1000 count=1 of=/dev/null 2>/dev/null; exec \"$0\" "
             "encode -q --threads 4 -k keys.txt -o coded4.mv5 -",
             marvesk5()};
  const Outcome o = run(sh);
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(
      f.batch({"encode", "-q", "--threads", "1", "-k", "keys.txt", "-o", "coded1.mv5", "plain.txt"})
          .status,
      0);
  EXPECT_TRUE(f.dir.read("coded4.mv5") == f.dir.read("coded1.mv5"));
}

TEST(BatchThreads, ADamagedCodedFileIsJudgedAsInOneThread) {
  const std::string text = text_of(8u << 20);
  // Without a header, the first stretch of lines begins at the file's first line.
  for (const char* header : {"Y", "N"}) {
    SCOPED_TRACE(std::string("HEADER ") + header);
    Settings s;
    s.HEADER = header;
    Folder f(text, s);
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status,
              0);
    std::string coded = f.dir.read("coded.mv5");
    // The line start after the first line end at a fraction of the file.
    auto line_start = [&coded](double at) {
      return coded.find("\r\n", static_cast<std::size_t>(static_cast<double>(coded.size()) * at)) +
             2;
    };
    auto line_of = [&coded](std::size_t at) {
      return std::count(coded.begin(), coded.begin() + static_cast<long>(at), '\n') + 1;
    };
    // Damage that decoding reads through, from the back so that the places found stay put: an
    // empty line, a record longer than its count (the first that changes the text), and before
    // them lone line feeds, which change nothing but are problems all the same.
    coded.insert(line_start(0.9), "\r\n");
    const std::size_t longer = line_start(0.55);
    coded.insert(coded.find("\r\n", longer), "xyz");
    for (double at : {0.45, 0.3, 0.1}) coded.erase(line_start(at) - 2, 1);
    const long line = line_of(longer);
    f.dir.write("damaged.mv5", coded);
    std::vector<Outcome> got;
    for (const char* threads : {"1", "4"}) {
      got.push_back(f.batch({"decode", "--threads", threads, "-k", "keys.txt", "-o",
                             std::string("back") + threads + ".txt", "damaged.mv5"}));
    }
    EXPECT_EQ(got[0].status, 0) << got[0].err;
    EXPECT_NE(got[0].err.find("looks damaged: line " + std::to_string(line) +
                              ": longer than its count of "),
              std::string::npos)
        << got[0].err;
    EXPECT_EQ(got[1].status, got[0].status);
    EXPECT_EQ(got[1].err, got[0].err);
    EXPECT_EQ(got[1].out, got[0].out);
    EXPECT_TRUE(f.dir.read("back1.txt") == f.dir.read("back4.txt"));
  }
}

}  // namespace
