// The public interface as another program sees it: the shared library and its one header.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "marvesk5/marvesk5.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using marvesk5::Code;

// A path that cannot be opened gives an empty string, not an error, so a missing file shows up
// only when its text is compared. Binary mode keeps each CR LF as it stands.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held. The stream closes on return, so the bytes are in the file
// before a library call opens it.
void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

const fs::path kKnown = fs::path(MV5_TEST_DATA) / "known_answer";

// GoogleTest builds a new fixture object for each test, so the tests share no files and each may
// use names such as in.txt and out.mv5 again.
class Folder : public ::testing::Test {
 protected:
  // Must stay declared before dir: members are initialised in the order of declaration, and dir
  // takes its path from this one.
  mv5test::TempDir tmp;
  fs::path dir{tmp.path()};
};

marvesk5::Keys keys_of(const std::vector<std::int32_t>& list) {
  marvesk5::Keys keys;
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a failure
  // here the test goes on with whatever keys holds.
  EXPECT_TRUE(marvesk5::make_keys(list, keys).ok());
  return keys;
}

// Four keys, above the three that Keys::check asks for, the largest still inside the range of a
// signed 32-bit number.
const std::vector<std::int32_t> kSomeKeys = {1234567891, 987654321, 555555555, 2000000001};

// Every known answer, read through the library's own readers, in memory and file to file.
TEST_F(Folder, KnownAnswersEncodeAndDecodeByteForByte) {
  for (const char* kind : {"kind1", "kind2", "kind3"}) {
    SCOPED_TRACE(kind);
    const fs::path d = kKnown / kind;
    marvesk5::Settings settings;
    ASSERT_TRUE(marvesk5::read_settings((d / "CONFIG.MV5").string(), settings).ok());
    marvesk5::Keys keys;
    ASSERT_TRUE(marvesk5::read_keys((d / "keys.txt").string(), keys).ok());
    const std::string plain = slurp(d / "plain.txt");
    const std::string coded = slurp(d / "coded.mv5");

    std::string out;
    ASSERT_TRUE(marvesk5::encode(plain, out, settings, keys).ok());
    EXPECT_EQ(out, coded);
    // Decoding is judged by coding its result again: back itself is not compared with plain, so
    // what is asked is that it codes to the same bytes, not that it equals the first text.
    std::string back;
    ASSERT_TRUE(marvesk5::decode(coded, back, settings, keys).ok());
    std::string once;
    ASSERT_TRUE(marvesk5::encode(back, once, settings, keys).ok());
    EXPECT_EQ(once, coded);

    // Each kind gets an output name of its own. The folder lasts for the whole loop and force is
    // not set, so a shared name would end the second round with kOutputExists.
    const std::string file = (dir / (std::string(kind) + ".mv5")).string();
    ASSERT_TRUE(marvesk5::encode_file((d / "plain.txt").string(), file, settings, keys).ok());
    EXPECT_EQ(slurp(file), coded);
  }
}

TEST_F(Folder, TheCommandLineDecodesWhatTheLibraryEncodes) {
  const fs::path d = kKnown / "kind1";
  marvesk5::Settings settings;
  ASSERT_TRUE(marvesk5::read_settings((d / "CONFIG.MV5").string(), settings).ok());
  marvesk5::Keys keys;
  ASSERT_TRUE(marvesk5::read_keys((d / "keys.txt").string(), keys).ok());
  std::string coded;
  ASSERT_TRUE(marvesk5::encode("A LINE\r\nand another one\r\n", coded, settings, keys).ok());
  spit(dir / "in.mv5", coded);
  // The program gets the same settings and key files that the library read above, so the two sides
  // can differ only in how they read and use them.
  const std::string cmd = std::string(MV5_BINARY) + " decode -c " + (d / "CONFIG.MV5").string() +
                          " -k " + (d / "keys.txt").string() + " -o " + (dir / "out.txt").string() +
                          " " + (dir / "in.mv5").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(slurp(dir / "out.txt"), "A LINE\r\nand another one\r\n");
}

TEST(Settings, CheckFindsWhatTheProgramRefuses) {
  struct Case {
    int low, high, reshuffle, kind;
    // Settings line number and text of each problem, in the order check() reports them; empty
    // where the settings must pass.
    std::vector<std::pair<int, std::string>> problems;
  };
  const Case cases[] = {
      {32, 126, 7, 1, {}},
      {300,
       126,
       7,
       1,
       {{4, "LOCODE 300 IS OUTSIDE 0 TO 255; RIGHT-ALIGN IT IN COLUMNS 1-3"},
        {5, "HICODE IS BELOW LOCODE; THE CHARACTER RANGE IS EMPTY"}}},
      {0,
       126,
       0,
       1,
       {{4, "THE CHARACTER RANGE HOLDS CODE 10 OR 13, A LINE END; START IT ABOVE 13"},
        {8, "NSHUF IS 0; THE RESHUFFLE INTERVAL MUST BE 1 OR MORE"}}},
      {32, 126, 7, 12, {{1, "KIND 12 DOES NOT FIT ITS 1 COLUMN"}}},
      {32, 126, 70000, 1, {{8, "NSHUF 70000 DOES NOT FIT ITS 3 COLUMNS"}}},
  };
  for (const Case& c : cases) {
    marvesk5::Settings s;
    s.low_code = c.low;
    s.high_code = c.high;
    s.reshuffle = c.reshuffle;
    s.kind = c.kind;
    marvesk5::Error e = s.check();
    std::vector<std::pair<int, std::string>> got;
    for (const marvesk5::Problem& p : e.problems) got.emplace_back(p.line, p.text);
    EXPECT_EQ(got, c.problems);
    // The code must follow the list: kOk with no problems, kSettingsInvalid with one or more.
    EXPECT_EQ(e.code, c.problems.empty() ? Code::kOk : Code::kSettingsInvalid);
  }
}

TEST(Settings, AKindOutsideOneToThreeIsUsableAndSaysWhatItActsAs) {
  struct Case {
    int kind;
    int acts_as;
    std::string warning;  // empty: none
  };
  // Kinds 0, 4, 8 and 9 fit the one column the kind has, so check() passes them and they only
  // bring a warning. Kind 12 in the test above needs two columns and is refused.
  const Case cases[] = {
      {1, 1, ""},
      {3, 3, ""},
      {0, 1, "generator kind 0 is not 1, 2 or 3: it acts as kind 1"},
      {4, 2, "generator kind 4 is not 1, 2 or 3: it acts as kind 2"},
      {8, 3, "generator kind 8 is not 1, 2 or 3: it acts as kind 3"},
      {9, 1, "generator kind 9 is not 1, 2 or 3: it acts as kind 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    marvesk5::Settings s;
    s.kind = c.kind;
    EXPECT_TRUE(s.check().ok());
    EXPECT_EQ(s.acting_kind(), c.acts_as);
    const std::vector<marvesk5::Problem> w = s.warnings();
    if (c.warning.empty()) {
      EXPECT_TRUE(w.empty());
      continue;
    }
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].line, 1);
    EXPECT_EQ(w[0].text, c.warning);
    EXPECT_EQ(w[0].message, "settings line 1: " + c.warning);
    s.origin.path = "CONFIG.MV5";
    EXPECT_EQ(s.warnings().at(0).message, "configuration 'CONFIG.MV5' line 1: " + c.warning);
  }
}

TEST_F(Folder, ReadingSettingsAndKeysFailsWithFileLineAndDetail) {
  marvesk5::Settings s;
  marvesk5::Error e = marvesk5::read_settings((dir / "none.MV5").string(), s);
  EXPECT_EQ(e.code, Code::kSettingsOpen);
  // The kind of detail says how to read the number: an errno value under kSystem, a record error
  // number under kRecord, as for the short file below.
  EXPECT_EQ(e.detail_kind, marvesk5::Detail::kSystem);
  EXPECT_EQ(e.detail, ENOENT);
  EXPECT_EQ(e.file, (dir / "none.MV5").string());

  spit(dir / "short.MV5", "1\r\nY\r\n");
  e = marvesk5::read_settings((dir / "short.MV5").string(), s);
  EXPECT_EQ(e.code, Code::kSettingsRead);
  EXPECT_EQ(e.line, 3u);
  EXPECT_EQ(e.detail_kind, marvesk5::Detail::kRecord);
  EXPECT_EQ(e.detail, 1276);
  EXPECT_EQ(e.reason, "the file ends where another line was needed");

  marvesk5::Keys keys;
  // The first line is a good key and the second has a letter in its number. The size of 0 checked
  // below means that the 12 already read is not handed over with the error.
  spit(dir / "keys.txt", "        12\r\n      x345\r\n");
  e = marvesk5::read_keys((dir / "keys.txt").string(), keys);
  EXPECT_EQ(e.code, Code::kKeysRead);
  EXPECT_EQ(e.line, 2u);
  EXPECT_EQ(e.detail, 1274);
  EXPECT_EQ(keys.size(), 0);

  // Reading two keys succeeds; the minimum of three is judged by check(). Its message names the
  // file, so Keys has to remember the path it was read from.
  spit(dir / "two.txt", "         1\r\n         2\r\n");
  ASSERT_TRUE(marvesk5::read_keys((dir / "two.txt").string(), keys).ok());
  e = keys.check();
  EXPECT_EQ(e.code, Code::kTooFewKeys);
  EXPECT_EQ(e.message, "key file '" + (dir / "two.txt").string() +
                           "': ONLY 2 KEYS FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE");

  std::vector<std::int32_t> many(1000, 5);
  EXPECT_EQ(marvesk5::make_keys(many, keys).code, Code::kTooManyKeys);
}

TEST(Keys, HashCountWrapsAndCanBeNegative) {
  EXPECT_EQ(keys_of({1000, 1000, 1000}).hash_count(), 9);  // 3 then 6 then 9
  // The sign is kept: -5 + 1 + 1 gives -3. A negative hash count is a proper value and cannot
  // serve as a mark for a missing one.
  EXPECT_EQ(keys_of({-5, 1, 1}).hash_count(), -3);
  marvesk5::Keys copy = keys_of(kSomeKeys);
  marvesk5::Keys moved = std::move(copy);
  EXPECT_EQ(moved.size(), 4);
  EXPECT_EQ(moved[1], 987654321);
}

TEST(Header, ReadAndJudged) {
  const marvesk5::Settings settings;
  const marvesk5::Keys keys = keys_of(kSomeKeys);
  std::string coded;
  ASSERT_TRUE(marvesk5::encode("HELLO\r\n", coded, settings, keys).ok());
  marvesk5::Header h;
  // The whole coded text goes in, and the header is taken from its first line.
  ASSERT_TRUE(marvesk5::read_header_text(coded, h).ok());
  EXPECT_TRUE(h.present);
  EXPECT_EQ(h.version, "$MARVESK5 V6.2 APR-86");
  EXPECT_EQ(h.hash_count, keys.hash_count());
  EXPECT_TRUE(marvesk5::check_header(h, settings, keys).ok());

  // The keys 1, 2 and 3 give the hash 6. The error carries both hashes, so a caller can show them
  // without working them out again.
  marvesk5::Error e = marvesk5::check_header(h, settings, keys_of({1, 2, 3}));
  EXPECT_EQ(e.code, Code::kOtherHash);
  EXPECT_EQ(e.header_hash, keys.hash_count());
  EXPECT_EQ(e.keys_hash, 6);

  // Text without a header still reads without an error and only sets present to false; it is
  // check_header that refuses it. An empty text is different: there the reading itself fails. The
  // same h is used again, so present must be written anew on each read.
  ASSERT_TRUE(marvesk5::read_header_text("  5HELLO\r\n", h).ok());
  EXPECT_FALSE(h.present);
  EXPECT_EQ(marvesk5::check_header(h, settings, keys).code, Code::kOtherVersion);
  EXPECT_EQ(marvesk5::read_header_text("", h).code, Code::kHeaderMissing);
}

TEST(Decode, RefusesBeforeWritingAndNamesTheLine) {
  const marvesk5::Settings settings;
  const marvesk5::Keys keys = keys_of(kSomeKeys);
  std::string coded;
  ASSERT_TRUE(marvesk5::encode("ONE\r\nTWO\r\n", coded, settings, keys).ok());
  // Filled beforehand so that the check below can tell an output that was cleared from one that
  // was never touched.
  std::string plain = "left";
  marvesk5::Error e = marvesk5::decode(coded, plain, settings, keys_of({4, 5, 6}));
  EXPECT_EQ(e.code, Code::kOtherHash);
  EXPECT_EQ(e.message, "the keys do not match the input text: its hash count is " +
                           std::to_string(keys.hash_count()) + ", the keys give 15");
  EXPECT_EQ(plain, "");

  const std::string damaged = coded.substr(0, coded.find('\n') + 1) + "  3AB\r\n999XYZ\r\n";
  e = marvesk5::decode(damaged, plain, settings, keys);
  EXPECT_EQ(e.code, Code::kDamagedLine);
  EXPECT_EQ(e.line, 3u);
  EXPECT_EQ(e.detail, 1277);
  EXPECT_EQ(e.message, "the input text line 3: a coded line's count is above 512");
}

TEST_F(Folder, FileRulesRefuseAndLeaveTheOutputAsItWas) {
  const marvesk5::Settings settings;
  const marvesk5::Keys keys = keys_of(kSomeKeys);
  const std::string in = (dir / "in.txt").string(), out = (dir / "out.mv5").string();
  spit(in, "TEXT\r\n");
  spit(out, "keep me");
  EXPECT_EQ(marvesk5::encode_file(in, out, settings, keys).code, Code::kOutputExists);
  // This file exists as well, yet the answer is kOutputIsInput and not kOutputExists, so the test
  // for the same file has to come before the one for an existing output.
  EXPECT_EQ(marvesk5::encode_file(in, in, settings, keys).code, Code::kOutputIsInput);
  // Force gets past the rule on existing files, but the input is plain text and is refused for its
  // version. The old output must survive that, so it may not be emptied before the input has been
  // accepted.
  marvesk5::Error e = marvesk5::decode_file(in, out, settings, keys, {.force = true});
  EXPECT_EQ(e.code, Code::kOtherVersion);
  // The version is taken from the second character of the line on, so TEXT gives EXT, filled up
  // with blanks.
  EXPECT_EQ(e.version, "EXT                  ");
  EXPECT_EQ(slurp(out), "keep me");
  // The output exists and force is not set, yet the missing input is what gets reported.
  EXPECT_EQ(marvesk5::encode_file((dir / "none").string(), out, settings, keys).code,
            Code::kInputOpen);
  ASSERT_TRUE(marvesk5::encode_file(in, out, settings, keys, {.force = true}).ok());
  // The listing shows that neither the refused runs nor the good one left a working file behind.
  // It is sorted because a directory is read in no fixed order, and it must come before keys.txt
  // is written below.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"in.txt", "out.mv5"}));

  marvesk5::Keys file_keys;
  // Read from a file rather than made from a list, since the rule compares the output with the
  // path the keys came from. It holds even with force.
  spit(dir / "keys.txt", "         7\r\n         8\r\n         9\r\n");
  ASSERT_TRUE(marvesk5::read_keys((dir / "keys.txt").string(), file_keys).ok());
  EXPECT_EQ(
      marvesk5::encode_file(in, (dir / "keys.txt").string(), settings, file_keys, {.force = true})
          .code,
      Code::kOutputIsKeyFile);
}

TEST_F(Folder, StreamsOverDescriptorsAndAFullDevice) {
  const marvesk5::Settings settings;
  const marvesk5::Keys keys = keys_of(kSomeKeys);
  spit(dir / "in.txt", "FIRST\r\nSECOND\r\n");
  int in = ::open((dir / "in.txt").c_str(), O_RDONLY);
  int out = ::open((dir / "out.mv5").c_str(), O_WRONLY | O_CREAT, 0600);
  // The caller opens the descriptors and closes them after the call.
  ASSERT_TRUE(marvesk5::encode_stream(in, out, settings, keys).ok());
  ::close(in);
  ::close(out);
  std::string coded;
  ASSERT_TRUE(marvesk5::encode("FIRST\r\nSECOND\r\n", coded, settings, keys).ok());
  EXPECT_EQ(slurp(dir / "out.mv5"), coded);

  in = ::open((dir / "in.txt").c_str(), O_RDONLY);
  // On Linux this device opens normally and then fails each write with ENOSPC, so the error must
  // come from the writing and not from the opening.
  out = ::open("/dev/full", O_WRONLY);
  marvesk5::Error e = marvesk5::encode_stream(in, out, settings, keys);
  ::close(in);
  ::close(out);
  EXPECT_EQ(e.code, Code::kWriteFailed);
  EXPECT_EQ(e.detail_kind, marvesk5::Detail::kSystem);
  EXPECT_EQ(e.detail, ENOSPC);
}

// The version is the package's, as the build made it, so that a new release cannot forget it.
TEST(Version, IsThePackagesAndTheFormatsOwn) {
  EXPECT_EQ(marvesk5::version(), MV5_PACKAGE_VERSION);
  // This is the text the header carries, and decoding refuses other versions, so it must not move
  // along with the package version above.
  EXPECT_EQ(marvesk5::format_version(), "$MARVESK5 V6.2 APR-86");
}

TEST(Notices, ReachTheCallbackUnlessQuiet) {
  marvesk5::Settings settings;
  settings.kind = 2;
  const marvesk5::Keys keys = keys_of({0, 0, 0, 0});
  std::vector<std::string> seen;
  marvesk5::Options options;
  // The text is copied into a string, so what is collected does not depend on how long the notice
  // lives.
  options.notices = [&](const marvesk5::Notice& n) { seen.emplace_back(n.text); };
  std::string coded;
  ASSERT_TRUE(marvesk5::encode("SOME TEXT\r\n", coded, settings, keys, options).ok());
  EXPECT_FALSE(seen.empty());
  seen.clear();
  options.quiet = true;
  ASSERT_TRUE(marvesk5::encode("SOME TEXT\r\n", coded, settings, keys, options).ok());
  EXPECT_TRUE(seen.empty());

  // Quiet has to be off again, or the callback would not be reached. Its exception must not pass
  // through the library to the caller: it comes back as kInternal with the exception's text in the
  // message.
  options.quiet = false;
  options.notices = [](const marvesk5::Notice&) { throw std::runtime_error("from the callback"); };
  marvesk5::Error e = marvesk5::encode("SOME TEXT\r\n", coded, settings, keys, options);
  EXPECT_EQ(e.code, Code::kInternal);
  EXPECT_EQ(e.message, "unexpected failure: from the callback");
}

// A run that its caller stops: kCancelled, the output as it was (here: none), and the request not
// asked again once it said yes. With one thread the records are read one by one; with four a
// regular file goes through the ranges. A request that never says yes changes no byte.
TEST_F(Folder, CancelStopsTheRunAndLeavesNoOutput) {
  const marvesk5::Settings settings;
  const marvesk5::Keys keys = keys_of(kSomeKeys);
  std::string plain;
  // At least 8 MiB, so that a run asks often enough to reach the third request and, where none
  // says yes, more than one.
  for (int i = 0; plain.size() < (std::size_t{8} << 20); ++i) {
    plain += "LINE " + std::to_string(i) + " OF THE LOGBOOK, WIND FROM THE WEST AT FORCE " +
             std::to_string(i % 9) + "\r\n";
  }
  const fs::path in = dir / "in.txt", coded = dir / "in.mv5", out = dir / "out";
  spit(in, plain);
  std::string expected;
  ASSERT_TRUE(marvesk5::encode(plain, expected, settings, keys).ok());
  spit(coded, expected);

  struct Case {
    const char* name;
    int threads;
    int yes_at;  // the ask that says yes; 0: none does
  };
  for (const Case& c :
       {Case{"one thread", 1, 3}, Case{"four threads", 4, 3}, Case{"four threads, at once", 4, 1},
        Case{"never", 4, 0}, Case{"never, one thread", 1, 0}}) {
    SCOPED_TRACE(c.name);
    int asks = 0;
    marvesk5::Options options;
    options.threads = c.threads;
    // Equality, not "at least": only one ask gets a yes, and a run that asked again would push the
    // count past yes_at and fail the check below. With yes_at 0 it never matches, as the count is
    // 1 at the first ask.
    options.cancel = [&] { return ++asks == c.yes_at; };
    using Run = std::function<marvesk5::Error()>;
    // Each entry holds references to the options and paths above, so every run uses the same
    // cancel request and asks counter, which is why the counter is set back before each one.
    const std::vector<std::pair<const char*, Run>> runs = {
        {"encode_file", [&] { return marvesk5::encode_file(in, out, settings, keys, options); }},
        {"decode_file", [&] { return marvesk5::decode_file(coded, out, settings, keys, options); }},
        {"repair_file",
         [&] {
           marvesk5::Repair repair;
           return marvesk5::repair_file(coded, out, settings, keys, repair, options);
         }},
        {"check_file",
         [&] {
           marvesk5::Check check;
           return marvesk5::check_file(coded, settings, keys, check, options);
         }},
        {"inspect_file",
         [&] {
           marvesk5::Inspection inspection;
           return marvesk5::inspect_file(coded, inspection, options);
         }},
        {"encode",
         [&] {
           std::string text;
           marvesk5::Error e = marvesk5::encode(plain, text, settings, keys, options);
           if (e.ok()) {
             EXPECT_EQ(text, expected);
           }
           return e;
         }},
    };
    for (const auto& [name, run] : runs) {
      SCOPED_TRACE(name);
      asks = 0;
      const marvesk5::Error e = run();
      if (c.yes_at == 0) {
        EXPECT_TRUE(e.ok()) << e.message;
        EXPECT_GT(asks, 1);
        // The checking, inspecting and in-memory runs write no file. Of the others only
        // encode_file gives coded text; decoding and repairing the undamaged file both give the
        // plain text.
        if (fs::exists(out)) {
          EXPECT_EQ(slurp(out), name == std::string("encode_file") ? expected : plain);
          // Without this the next run that writes here would be refused with kOutputExists, as
          // force is not set.
          fs::remove(out);
        }
        continue;
      }
      EXPECT_EQ(e.code, Code::kCancelled);
      EXPECT_EQ(e.message, "the run was cancelled");
      EXPECT_EQ(asks, c.yes_at);
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{"in.mv5", "in.txt"}));
    }
  }
}

}  // namespace

// The processors this process may run on.
int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors allowed to this thread, which may be fewer than the machine has. If the
  // call fails the answer is 1, and the check that needs three or more is left out.
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// What a run writes to the standard error stream, with MV5_STAGE_TIMES=1: the loop it chose and
// why, on lines of their own.
std::string loops_chosen(const std::function<void()>& run, const fs::path& log) {
  ::setenv("MV5_STAGE_TIMES", "1", 1);
  // Sends out what is still buffered while descriptor 2 is the real stream, so that it does not
  // land in the log.
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
  run();
  // Must come before the old descriptor is put back, or the buffered end of the run's output would
  // miss the log.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::unsetenv("MV5_STAGE_TIMES");
  std::istringstream all(slurp(log));
  std::string loops, line;
  while (std::getline(all, line)) {
    // Keeps only lines that begin with "loop ", so that nothing else in the log takes part when
    // two runs are compared.
    if (line.rfind("loop ", 0) == 0) loops += line + "\n";
  }
  return loops;
}

// The progress of a file run, whichever loop reads it: what is told never goes back, ends at the
// file's size, and telling it changes nothing in what is written, nor which loop runs.
TEST_F(Folder, ProgressIsToldInBytesUpToTheSizeWithTheSameOutput) {
  const marvesk5::Settings settings;
  const marvesk5::Keys keys = keys_of(kSomeKeys);
  std::string plain;
  for (int i = 0; plain.size() < (std::size_t{6} << 20); ++i) {
    plain += "LINE " + std::to_string(i) + " OF THE LOGBOOK, CALM" + std::string(i % 70, 'x') +
             (i % 5 == 0 ? "\n" : "\r\n");
  }
  const fs::path in = dir / "in.txt", silent = dir / "silent.mv5", told = dir / "told.mv5";
  spit(in, plain);
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    marvesk5::Options options;
    options.threads = threads;
    // Both outputs are written again for each number of threads, which would otherwise be refused
    // from the second round on.
    options.force = true;
    const std::string silent_loops = loops_chosen(
        [&] {
          EXPECT_TRUE(
              marvesk5::encode_file(in.string(), silent.string(), settings, keys, options).ok());
        },
        dir / "silent.log");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    // Set only after the silent run, as both runs share these options.
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
      seen.emplace_back(done, total);
    };
    const std::string told_loops = loops_chosen(
        [&] {
          EXPECT_TRUE(
              marvesk5::encode_file(in.string(), told.string(), settings, keys, options).ok());
        },
        dir / "told.log");
    EXPECT_EQ(told_loops, silent_loops);
    // Two empty strings would be equal too, so this makes sure that the comparison above had a
    // loop to compare.
    EXPECT_NE(silent_loops, "");
    // A regular file into a regular file, with threads that pay: the library hands the loop the
    // file and the placed output, and the ranges take the run.
    if (threads > 1 && usable_cores() >= 3) {
      EXPECT_EQ(silent_loops.rfind("loop ranges: ", 0), 0u) << silent_loops;
    }
    EXPECT_EQ(slurp(told), slurp(silent));
    // ASSERT, because back() below may not be called on an empty vector.
    ASSERT_FALSE(seen.empty());
    for (std::size_t k = 1; k < seen.size(); ++k) {
      // Equal neighbours are allowed: the same count may be told twice, but never a smaller one.
      EXPECT_LE(seen[k - 1].first, seen[k].first) << "call " << k;
      EXPECT_EQ(seen[k].second, plain.size()) << "call " << k;
    }
    EXPECT_EQ(seen.back().first, plain.size());
  }
}
