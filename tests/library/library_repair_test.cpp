// repair_file on coded files damaged in the ways that are hard to put back in step: two lines
// lost next to each other where the line lengths around them keep the table of positions, two
// lines swapped, a count changed. Each case is built around lines of chosen lengths, so that it
// holds what it says whatever the texts around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "marvesk5/marvesk5.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

using mv5::test::joined;
using mv5::test::lines_of;

// The log book's first 240 lines, with the lines from `at` on replaced by lines of the lengths
// given, cut from the log book's own prose.
std::vector<std::string> text_with(std::size_t at, const std::vector<int>& lengths) {
  const std::vector<std::string> all =
      lines_of(slurp(fs::path(MV5_TEST_DATA) / ".." / ".." / "examples" / "logbook.txt"));
  std::vector<std::string> text(all.begin(), all.begin() + 240);
  std::string prose;
  for (const std::string& l : all) prose += l.empty() ? "" : l + " ";
  std::size_t from = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const auto n = static_cast<std::size_t>(lengths[i]);
    text[at + i] = prose.substr(from, n);
    // A blank at the end would be cut from the line, and the count with it.
    if (text[at + i].back() == ' ') text[at + i].back() = '.';
    from += n;
  }
  return text;
}

enum class Harm { kOneLost, kTwoLost, kSwapped, kCount };

struct Case {
  const char* name;
  Harm harm;
  std::vector<int> lengths;  // of the lines from text line 119 on (coded line 121 on)
  int kind;
  bool transpose;
  // The sentence the report's explanations must hold, and the lines marked lost at the gap.
  std::string truth;
  int marked;
  int count = 0;  // the count written into coded line 122 instead of its own
};

TEST(LibraryRepair, PutsTheDecoderBackInStepWhereTheLinesAroundKeepTheTable) {
  constexpr std::size_t kAt = 119;  // text line (from 0) of the line before the damage
  // The lines lost are coded line 122, or 122 and 123, after coded line 121.
  const std::vector<Case> cases = {
      // A line lost in a run of one length goes on the run: its draws and the table's count.
      {"one lost, in a run of one length",
       Harm::kOneLost,
       {60, 60, 60, 60},
       1,
       true,
       "one line of 60 characters lost after coded line 121",
       1},
      {"two lost, each its own length",
       Harm::kTwoLost,
       {50, 30, 41, 60},
       1,
       true,
       "two lines lost there whose draws add up alike (71 characters together, each of two or "
       "more)",
       1},
      {"two lost, each its own length, kind 2",
       Harm::kTwoLost,
       {50, 30, 41, 60},
       2,
       false,
       "one line of 71 characters lost after coded line 121",
       1},
      {"two lost, the second as long as the line after them",
       Harm::kTwoLost,
       {50, 30, 60, 60},
       1,
       true,
       "two lines lost after coded line 121: one of 30 characters, then one of 60 characters",
       2},
      {"two lost, the second as long as the line after them, kind 3",
       Harm::kTwoLost,
       {50, 30, 60, 60},
       3,
       false,
       "two lines lost after coded line 121: one of 30 characters, then one of 60 characters",
       2},
      {"two lost, the first as long as the line before them",
       Harm::kTwoLost,
       {51, 51, 40, 60},
       1,
       true,
       "two lines lost after coded line 121: one as long as the line before them (51 "
       "characters), then one of 40 characters",
       2},
      {"two lost, both as long as the line after them",
       Harm::kTwoLost,
       {50, 60, 60, 60},
       3,
       true,
       "two lines of 60 characters each lost after coded line 121",
       2},
      {"two lost, both as long as the lines around them",
       Harm::kTwoLost,
       {60, 60, 60, 60},
       2,
       true,
       "two lines of 60 characters each lost after coded line 121",
       2},
      // A line of one character makes one draw and leaves the table as it was.
      {"two lost, the second of one character",
       Harm::kTwoLost,
       {50, 60, 1, 60},
       1,
       true,
       "two lines lost after coded line 121: one of 60 characters, then one of 1 character",
       2},
      {"two lost, the first of one character, in a run of one length",
       Harm::kTwoLost,
       {60, 1, 60, 60},
       3,
       true,
       "two lines lost after coded line 121: one of 1 character, then one of 60 characters",
       2},
      // Swapped where the first goes on the run of the line before: out of step after them.
      {"swapped, the first as long as the line before them",
       Harm::kSwapped,
       {50, 50, 30, 60},
       1,
       true,
       "two lines swapped at coded lines 122 and 123",
       0},
      // Swapped where each starts the table again, or of one length: the same draws in either
      // order, so only the two lines are noise.
      {"swapped, each its own length",
       Harm::kSwapped,
       {50, 30, 41, 60},
       2,
       true,
       "two lines swapped at coded lines 122 and 123",
       0},
      {"swapped, of one length",
       Harm::kSwapped,
       {50, 40, 40, 60},
       3,
       false,
       "two lines swapped at coded lines 122 and 123",
       0},
      {"count made smaller: the line is longer than it says",
       Harm::kCount,
       {50, 30, 41, 60},
       1,
       true,
       "the count of coded line 122 was changed: it stands for 30 characters, not 25",
       0,
       25},
      {"count made larger: the line looks as if blanks were cut from its end",
       Harm::kCount,
       {50, 30, 41, 60},
       3,
       true,
       "the count of coded line 122 was changed: it stands for 30 characters, not 32",
       0,
       32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mv5test::TempDir tmp;
    const fs::path dir(tmp.path());
    marvesk5::Settings settings;
    settings.kind = c.kind;
    settings.transpose = c.transpose;
    marvesk5::Keys keys;
    const std::vector<std::int32_t> list = {1234567891, 987654321, 555555555, 2000000001};
    ASSERT_TRUE(marvesk5::make_keys(list, keys).ok());
    const std::vector<std::string> text = text_with(kAt, c.lengths);
    std::string coded;
    ASSERT_TRUE(marvesk5::encode(joined(text), coded, settings, keys).ok());
    std::vector<std::string> lines = lines_of(coded);
    std::vector<std::string> want = text;
    // Coded line k (from 1, the header first) holds text line k - 2.
    if (c.harm == Harm::kOneLost) {
      lines.erase(lines.begin() + kAt + 2);
      want[kAt + 1] = "~~~~ marvesk5 repair: 1 line(s) lost here ~~~~";
    }
    if (c.harm == Harm::kTwoLost) {
      lines.erase(lines.begin() + kAt + 2, lines.begin() + kAt + 4);
      want.erase(want.begin() + kAt + 1, want.begin() + kAt + 3);
      want.insert(want.begin() + kAt + 1,
                  "~~~~ marvesk5 repair: " + std::to_string(c.marked) + " line(s) lost here ~~~~");
    }
    if (c.harm == Harm::kSwapped) std::swap(lines[kAt + 2], lines[kAt + 3]);
    if (c.harm == Harm::kCount) {
      const std::string field = std::to_string(c.count);
      lines[kAt + 2].replace(0, 3, std::string(3 - field.size(), ' ') + field);
    }
    spit(dir / "d.mv5", joined(lines));
    marvesk5::Repair repair;
    ASSERT_TRUE(marvesk5::repair_file((dir / "d.mv5").string(), (dir / "back.txt").string(),
                                      settings, keys, repair)
                    .ok());
    EXPECT_TRUE(repair.needed);
    EXPECT_TRUE(repair.complete) << repair.report;
    ASSERT_EQ(repair.places.size(), 1u) << repair.report;
    EXPECT_TRUE(repair.places[0].mended);
    EXPECT_EQ(repair.places[0].lines_lost, c.marked) << repair.report;
    EXPECT_EQ(lines_of(slurp(dir / "back.txt")), want);
    bool held = false;
    for (const std::string& e : repair.places[0].explanations) held = held || e == c.truth;
    EXPECT_TRUE(held) << repair.report;
    // The report as JSON, written through the file rules: a file there is kept without force.
    const std::string report = (dir / "report.json").string();
    ASSERT_TRUE(marvesk5::write_repair_report(report, repair, false).ok());
    EXPECT_EQ(slurp(report), repair.json);
    EXPECT_NE(repair.json.find("\"mended\": true"), std::string::npos) << repair.json;
    const marvesk5::Error again = marvesk5::write_repair_report(report, repair, false);
    EXPECT_EQ(again.code, marvesk5::Code::kOutputExists);
    EXPECT_EQ(again.message, "'" + report + "' exists");
    EXPECT_TRUE(marvesk5::write_repair_report(report, repair, true).ok());
  }
}

}  // namespace

namespace {

// A table of short lines, the same every run: a block of the watch holds some 200 of them, and
// the watch may then place the noise more lines late than the tries look back.
std::string table_text(std::size_t lines) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const char* const kFruit[] = {"apple", "pear", "fig"};
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    const char* fruit = kFruit[next() % 3];
    const std::uint32_t v = next() % 100000;
    char line[64];
    std::snprintf(line, sizeof line, "%05zu,%s,%5u.%02u\r\n", i, fruit, v / 100, v % 100);
    text += line;
  }
  return text;
}

TEST(LibraryRepair, FindsWhereTheLinesTurnToNoiseWhereTheWatchPlacesItLate) {
  mv5test::TempDir tmp;
  const fs::path dir(tmp.path());
  const fs::path examples = fs::path(MV5_TEST_DATA) / ".." / ".." / "examples";
  marvesk5::Settings settings;
  settings.kind = 3;
  settings.transpose = false;
  marvesk5::Keys keys;
  ASSERT_TRUE(marvesk5::read_keys((examples / "keys.txt").string(), keys).ok());
  const std::string plain = table_text(1200);
  std::string coded;
  ASSERT_TRUE(marvesk5::encode(plain, coded, settings, keys).ok());
  // Coded line 184 lost: the watch placed the noise at line 197 when this was written.
  std::vector<std::string> lines = lines_of(coded);
  lines.erase(lines.begin() + 183);
  spit(dir / "d.mv5", joined(lines));
  marvesk5::Repair repair;
  ASSERT_TRUE(marvesk5::repair_file((dir / "d.mv5").string(), (dir / "back.txt").string(), settings,
                                    keys, repair)
                  .ok());
  EXPECT_TRUE(repair.complete) << repair.report;
  ASSERT_EQ(repair.places.size(), 1u) << repair.report;
  EXPECT_EQ(repair.places[0].found, "one line of 19 characters lost after coded line 183");
  std::vector<std::string> want = lines_of(plain);
  want[182] = "~~~~ marvesk5 repair: 1 line(s) lost here ~~~~";
  EXPECT_EQ(lines_of(slurp(dir / "back.txt")), want);
}

}  // namespace
