// Coded files damaged inside: lines lost, duplicated or added. check names the line where the
// decoded text turns to noise, decode warns with the same sentence, --strict refuses it, and
// repair gives back every line that was not lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "faults_common.h"
#include "support/text_lines.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

using mv5::test::joined;
using mv5::test::lines_of;

// A text of prose-like lines of 0 to 80 characters, the same every run.
std::string generated_text(std::size_t lines) {
  static const char* const kWords[] = {"the",   "tide",  "turned", "at",    "dawn",   "and",
                                       "we",    "set",   "sail",   "north", "past",   "harbour",
                                       "light", "wind",  "backed", "west",  "rain",   "logged",
                                       "12",    "knots", "course", "045",   "Entry:", "crew,"};
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line;
    const std::uint32_t words = next() % 14;
    for (std::uint32_t w = 0; w < words; ++w) {
      const std::string word = kWords[next() % (sizeof kWords / sizeof *kWords)];
      if (line.size() + word.size() + 1 > 80) break;
      if (!line.empty()) line += ' ';
      line += word;
    }
    text += line + "\r\n";
  }
  return text;
}

// The first coded line (counted from 1, with the header line) of `coded` that is not empty, at or
// after `from`.
std::size_t first_with_text(const std::vector<std::string>& coded, std::size_t from) {
  for (std::size_t i = from; i <= coded.size(); ++i) {
    if (coded[i - 1].substr(0, 3) != "  0") return i;
  }
  return coded.size() + 1;
}

enum class Harm { kLost, kDuplicated, kTwoLostTogether, kTwoLostApart };

struct Damaged {
  std::vector<std::string> lines;
  std::size_t first;                // the first coded line that decodes wrongly
  std::vector<std::size_t> lost;    // the coded lines lost, of the file as it was
  std::vector<std::string> truths;  // what the report must hold among its explanations
};

int count_of(const std::string& coded_line) { return std::stoi(coded_line.substr(0, 3)); }

std::string chars(int n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

// The coded lines with the harm done around `at` (a coded line of some text).
Damaged harm(std::vector<std::string> coded, Harm h, std::size_t at) {
  at = first_with_text(coded, at);
  Damaged d;
  switch (h) {
    case Harm::kLost:
      d.lost = {at};
      d.truths = {"one line of " + chars(count_of(coded[at - 1])) + " lost"};
      coded.erase(coded.begin() + static_cast<std::ptrdiff_t>(at - 1));
      d.first = at;
      break;
    case Harm::kDuplicated:
      d.truths = {" added (a line that was not coded there, or one coded twice)"};
      coded.insert(coded.begin() + static_cast<std::ptrdiff_t>(at - 1), coded[at - 1]);
      d.first = at + 1;
      break;
    case Harm::kTwoLostTogether:
      d.lost = {at, at + 1};
      // Each of the two lines reshuffles (their lengths differ from the line before): their
      // draws are those of one line of both lengths together.
      d.truths = {std::to_string(count_of(coded[at - 1]) + count_of(coded[at])) + " characters"};
      coded.erase(coded.begin() + static_cast<std::ptrdiff_t>(at - 1),
                  coded.begin() + static_cast<std::ptrdiff_t>(at + 1));
      d.first = at;
      break;
    case Harm::kTwoLostApart: {
      d.truths = {"one line of " + chars(count_of(coded[at - 1])) + " lost"};
      coded.erase(coded.begin() + static_cast<std::ptrdiff_t>(at - 1));
      const std::size_t later = first_with_text(coded, at + 20);
      d.lost = {at, later + 1};
      d.truths.push_back("one line of " + chars(count_of(coded[later - 1])) + " lost");
      coded.erase(coded.begin() + static_cast<std::ptrdiff_t>(later - 1));
      d.first = at;
      break;
    }
  }
  // Empty lines make no draws and still decode right after a loss.
  d.first = first_with_text(coded, d.first);
  d.lines = coded;
  return d;
}

const std::string kAsked = " (a line lost, added or changed before it?)";
const std::string kMends = "; marvesk5 repair can mend it";

// The line named in "...turns to noise at line N (...)", 0 where there is none.
std::size_t named_line(const std::string& s) {
  const std::string at = "turns to noise at line ";
  const std::size_t p = s.find(at);
  if (p == std::string::npos) return 0;
  return std::stoul(s.substr(p + at.size()));
}

// The table of damage runs in parts, one for each text, kind and transposition, so that the
// parts can run side by side: each part encodes its file once and does every harm at every place.
struct TablePart {
  std::string text;  // "log book" or "generated"
  std::string kind;
  std::string transp;
};

void PrintTo(const TablePart& part, std::ostream* os) {
  *os << part.text << ", kind " << part.kind << ", TRANSP " << part.transp;
}

class BatchDamageTable : public ::testing::TestWithParam<TablePart> {};

TEST_P(BatchDamageTable, CheckNamesTheLineWhereTheTextTurnsToNoise) {
  const TablePart& part = GetParam();
  struct Text {
    const char* name;
    std::string text;
  };
  const std::vector<Text> texts = {{"log book", read_file(example("logbook.txt"))},
                                   {"generated", generated_text(3000)}};
  struct Place {
    const char* name;
    double share;  // of the coded lines
  };
  const std::vector<Place> places = {{"start", 0.03}, {"middle", 0.5}, {"near the end", 0.9}};
  const std::vector<std::pair<const char*, Harm>> harms = {
      {"one lost", Harm::kLost},
      {"duplicated", Harm::kDuplicated},
      {"two lost together", Harm::kTwoLostTogether},
      {"two lost apart", Harm::kTwoLostApart}};
  int parts_run = 0;
  for (const Text& t : texts) {
    for (const char* kind : {"1", "2", "3"}) {
      for (const char* transp : {"Y", "N"}) {
        if (t.name != part.text || kind != part.kind || transp != part.transp) continue;
        ++parts_run;
        Settings s;
        s.KIND = kind;
        s.TRANSP = transp;
        Folder f(t.text, s);
        ASSERT_EQ(
            f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status, 0);
        const std::vector<std::string> coded = lines_of(f.dir.read("coded.mv5"));
        ASSERT_EQ(
            f.batch({"decode", "-q", "-k", "keys.txt", "-o", "whole.txt", "coded.mv5"}).status, 0);
        const std::vector<std::string> text_lines = lines_of(f.dir.read("whole.txt"));
        for (const Place& p : places) {
          for (const auto& [harm_name, h] : harms) {
            SCOPED_TRACE(std::string(t.name) + ", kind " + kind + ", TRANSP " + transp + ", " +
                         harm_name + " at the " + p.name);
            const Damaged d =
                harm(coded, h,
                     2 + static_cast<std::size_t>(p.share * static_cast<double>(coded.size())));
            f.dir.write("d.mv5", joined(d.lines));
            const Outcome check = f.batch({"check", "-k", "keys.txt", "d.mv5"});
            const std::size_t n = named_line(check.out);
            const std::string said =
                "'d.mv5': damaged: the text turns to noise at line " + std::to_string(n) + kAsked;
            EXPECT_EQ(check.out, said + kMends + "\n");
            EXPECT_EQ(check.status, 1);
            // At or after the first damaged line, and at most 10 lines after it.
            EXPECT_GE(n, d.first);
            EXPECT_LE(n, d.first + 10);
            const Outcome decode =
                f.batch({"decode", "-f", "-k", "keys.txt", "-o", "back.txt", "d.mv5"});
            EXPECT_EQ(decode.err, "marvesk5: warning: the text turns to noise at line " +
                                      std::to_string(n) + kAsked + "\n");
            EXPECT_EQ(decode.status, 0);
            f.dir.write("kept.txt", "as it was\n");
            const Outcome strict =
                f.batch({"decode", "--strict", "-f", "-k", "keys.txt", "-o", "kept.txt", "d.mv5"});
            EXPECT_EQ(strict.err, "marvesk5: error: --strict: the text turns to noise at line " +
                                      std::to_string(n) + kAsked +
                                      "\nmarvesk5: hint: the output 'kept.txt' was left as it "
                                      "was; without --strict it is decoded all the same\n");
            EXPECT_EQ(strict.status, 1);
            EXPECT_EQ(f.dir.read("kept.txt"), "as it was\n");

            // repair gives back every line that was not lost, the gaps marked.
            // Two lines lost next to each other: their repair is tested in the library's own
            // tests, for each way the lengths around them keep the table.
            if (h == Harm::kTwoLostTogether) continue;
            const Outcome repaired =
                f.batch({"repair", "-f", "-k", "keys.txt", "-o", "mended.txt", "d.mv5"});
            EXPECT_EQ(repaired.status, 3) << repaired.err;
            std::vector<std::string> want;
            for (std::size_t i = 0; i < text_lines.size(); ++i) {
              const std::size_t coded_line = i + 2;
              bool lost = false;
              for (std::size_t l : d.lost) lost = lost || l == coded_line;
              if (!lost) want.push_back(text_lines[i]);
            }
            std::vector<std::string> got;
            std::size_t marks = 0;
            for (const std::string& line : lines_of(f.dir.read("mended.txt"))) {
              if (line == "~~~~ marvesk5 repair: 1 line(s) lost here ~~~~") {
                ++marks;
              } else {
                got.push_back(line);
              }
            }
            EXPECT_EQ(got, want);
            EXPECT_EQ(marks, h == Harm::kDuplicated ? 0u : h == Harm::kTwoLostApart ? 2u : 1u);
            for (const std::string& truth : d.truths) {
              EXPECT_NE(repaired.err.find(truth), std::string::npos) << truth << "\n"
                                                                     << repaired.err;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(parts_run, 1) << part.text << part.kind << part.transp;
}

std::vector<TablePart> table_parts() {
  std::vector<TablePart> parts;
  for (const char* text : {"log book", "generated"}) {
    for (const char* kind : {"1", "2", "3"}) {
      for (const char* transp : {"Y", "N"}) parts.push_back({text, kind, transp});
    }
  }
  return parts;
}

std::string part_name(const ::testing::TestParamInfo<TablePart>& part) {
  std::string name = part.param.text + "_kind" + part.param.kind + "_transp" + part.param.transp;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(BatchDamage, BatchDamageTable, ::testing::ValuesIn(table_parts()),
                         part_name);

// Texts of many kinds decode whole: nothing along them is taken for noise.
TEST(BatchDamage, NoFalseAlarmAlongRealTexts) {
  std::string csv = "id,name,amount,date\r\n";
  for (int i = 0; i < 400; ++i) {
    csv += std::to_string(i) + ",item" + std::to_string(i * 7 % 13) + "," +
           std::to_string(i * 37 % 1000) + ".50,2026-0" + std::to_string(1 + i % 9) + "-1" +
           std::to_string(i % 10) + "\r\n";
  }
  std::string json = "[\r\n";
  for (int i = 0; i < 300; ++i) {
    json += "  {\"id\": " + std::to_string(i) + ", \"ok\": " + (i % 3 ? "true" : "false") +
            ", \"tag\": \"t" + std::to_string(i % 17) + "\"},\r\n";
  }
  json += "]\r\n";
  std::string hex;
  for (int i = 0; i < 400; ++i) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%08x: %02x%02x %02x%02x %02x%02x %02x%02x  ", i * 16,
                  i * 7 % 256, i * 13 % 256, i * 29 % 256, i * 31 % 256, i * 3 % 256, i * 5 % 256,
                  i * 11 % 256, i * 17 % 256);
    hex += std::string(buf) + "\r\n";
  }
  std::string base64;
  const std::string b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::uint32_t seed = 7;
  for (int i = 0; i < 300; ++i) {
    std::string line;
    for (int j = 0; j < 76; ++j) {
      seed = seed * 1103515245u + 12345u;
      line += b64[(seed >> 16) % 64];
    }
    base64 += line + "\r\n";
  }
  std::string code;
  for (int i = 0; i < 300; ++i) {
    code += "    if (count[" + std::to_string(i) + "] > limit) { total += count[" +
            std::to_string(i) + "]; }\r\n";
  }
  std::string repeated;
  for (int i = 0; i < 2000; ++i) repeated += "the same line again and again\r\n";
  std::string short_lines;
  for (int i = 0; i < 3000; ++i)
    short_lines += std::string(1, static_cast<char>('a' + i % 5)) + "\r\n";
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"prose", read_file(example("logbook.txt"))},
      {"csv", csv},
      {"json", json},
      {"hex dump", hex},
      {"base64", base64},
      {"code", code},
      {"one line repeated", repeated},
      {"short lines", short_lines},
      {"a few lines", "Dear crew,\r\nthe boat sails at six.\r\nBring a coat.\r\n"},
  };
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    for (const char* transp : {"Y", "N"}) {
      Settings s;
      s.TRANSP = transp;
      Folder f(text, s);
      ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status,
                0);
      const Outcome check = f.batch({"check", "-k", "keys.txt", "coded.mv5"});
      EXPECT_EQ(check.out.rfind("'coded.mv5': ok", 0), 0u) << check.out;
      EXPECT_EQ(check.status, 0);
    }
  }
}

}  // namespace

namespace {

// Wrong settings and keys are told from damage, each by its own verdict.
TEST(BatchDamage, WrongSettingsAndKeysAreToldFromDamage) {
  const std::string keys = read_file(example("keys.txt"));
  std::vector<std::string> key_lines = lines_of(keys);
  std::vector<std::string> swapped = key_lines;
  std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
  std::vector<std::string> changed = key_lines;
  changed[3] = std::to_string(std::stol(changed[3]) + 997000);
  changed[3].insert(0, 10 - changed[3].size(), ' ');
  Settings once;
  once.NSHUF = "  1";
  struct Case {
    const char* name;
    std::string keys;
    Settings settings;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"NSHUF 1 for 7", keys, once,
       "'coded.mv5': noise from line 19, where the reshuffles first differ: check NSHUF\n"},
      {"the last two keys swapped",
       joined(swapped),
       {},
       "'coded.mv5': noise: some 73 % of the characters look like noise from line 1: a wrong "
       "key or keys swapped?\n"},
      {"key 4 changed by 997000",
       joined(changed),
       {},
       "'coded.mv5': noise: some 51 % of the characters look like noise from line 1: a wrong "
       "key or keys swapped?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f(read_file(example("logbook.txt")));
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status,
              0);
    f.dir.write("other.txt", c.keys);
    f.dir.write("OTHER.MV5", config_text(c.settings));
    const Outcome check = f.batch({"check", "-c", "OTHER.MV5", "-k", "other.txt", "coded.mv5"});
    EXPECT_EQ(check.out, c.out);
    EXPECT_EQ(check.status, 1);
  }
}

}  // namespace

namespace {

// The line is the same however many threads decode the file, in the range loop too, whose pieces
// of output come out of order, and through a pipe, which the blocked loop decodes.
TEST(BatchDamage, TheLineIsTheSameForEveryNumberOfThreads) {
  Folder f(large_text(4u << 20));
  ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status, 0);
  std::vector<std::string> coded = lines_of(f.dir.read("coded.mv5"));
  const std::size_t at = first_with_text(coded, coded.size() / 2);
  coded.erase(coded.begin() + static_cast<std::ptrdiff_t>(at - 1));
  f.dir.write("d.mv5", joined(coded));
  const std::string want = "the text turns to noise at line " +
                           std::to_string(first_with_text(coded, at)) + kAsked + "\n";
  EXPECT_EQ(f.batch({"check", "-k", "keys.txt", "d.mv5"}).out,
            "'d.mv5': damaged: " + want.substr(0, want.size() - 1) + kMends + "\n");
  for (const char* threads : {"1", "2", "4", "7"}) {
    SCOPED_TRACE(threads);
    const Outcome decode = f.batch(
        {"decode", "-f", "--threads", threads, "-k", "keys.txt", "-o", "back.txt", "d.mv5"});
    EXPECT_EQ(decode.err, "marvesk5: warning: " + want);
    EXPECT_EQ(decode.status, 0);
  }
  mv5test::Run piped;
  piped.input = f.dir.read("d.mv5");
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("standard input, threads ") + threads);
    const Outcome decode = f.batch(
        {"decode", "-f", "--threads", threads, "-k", "keys.txt", "-o", "back.txt", "-"}, piped);
    EXPECT_EQ(decode.err, "marvesk5: warning: " + want);
    EXPECT_EQ(decode.status, 0);
  }
}

}  // namespace
