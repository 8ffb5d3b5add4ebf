// The noise test on decoded characters, measured: real texts decoded with their own keys never
// alarm, texts over nearly the whole range included, and files decoded with the keys in another
// order, with a key of 0 added, with another generator kind or another character range always
// do from the least length for a verdict on (442 characters over the printable codes), and are
// never taken for a text below it. The figures are printed, so that the margins can be read off
// the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cipher/notice.h"
#include "files/config.h"
#include "files/keys.h"
#include "files_test_support.h"
#include "recio/lines.h"
#include "run/context.h"
#include "run/noise.h"
#include "run/records.h"

namespace mv5::run {
namespace {

using mv5test::LinesSource;
using mv5test::RecordsSink;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a text by the file line rules.
std::vector<std::string> file_lines(const std::string& bytes) {
  recio::StringSource source(bytes);
  recio::LineReader reader(source, recio::LineRules::kFile);
  std::vector<std::string> lines;
  while (reader.next() == recio::LineReader::Status::kOk) lines.emplace_back(reader.line());
  return lines;
}

struct RunSetup {
  Config cfg;
  std::vector<std::int32_t> keys;
};

RunSetup setup_of(std::int16_t KIND, char TRANSP, std::int16_t LOCODE, std::int16_t HICODE,
                  std::int16_t NSHUF, std::vector<std::int32_t> keys) {
  RunSetup s;
  s.cfg.KIND = KIND;
  s.cfg.TRANSP = TRANSP;
  s.cfg.LOCODE = LOCODE;
  s.cfg.HICODE = HICODE;
  s.cfg.NSHUF = NSHUF;
  derive_range(s.cfg);
  s.keys = std::move(keys);
  return s;
}

// A committed setup: CONFIG.MV5 and the key file read by the program's own readers.
RunSetup setup_from(const std::string& dir) {
  RunSetup s;
  LinesSource config(file_lines(read_all(dir + "/CONFIG.MV5")));
  EXPECT_TRUE(read_config(config, s.cfg).io.ok()) << dir;
  derive_range(s.cfg);
  LinesSource key_file(file_lines(read_all(dir + "/keys.txt")));
  auto bank = std::make_unique<cipher::KeyBank>();
  EXPECT_TRUE(files::read_key_file(key_file, *bank).io.ok()) << dir;
  for (int i = 1; i <= bank->NSIZE; ++i) s.keys.push_back(bank->KEYS[i]);
  return s;
}

// The record loop over records in memory, in one direction.
std::vector<std::string> run_loop(const RunSetup& s, char MODE, std::vector<std::string> records) {
  auto ctx = std::make_unique<RunContext>();
  ctx->cfg = s.cfg;
  for (std::int32_t k : s.keys) ctx->bank.KEYS[++ctx->bank.NSIZE] = k;
  ctx->MODE = MODE;
  ctx->cipher.KIND = s.cfg.KIND;
  LinesSource in(std::move(records));
  RecordsSink out;
  cipher::NullNoticeSink notices;
  LoopOptions one_thread;
  one_thread.threads = 1;
  const LoopResult r = record_loop(*ctx, plan_of(in, out), notices, one_thread);
  EXPECT_TRUE(r.io.ok());
  return out.records;
}

// The verdicts at the end of every decoded line from kNoiseMinChars characters on, and the
// figures of the line that came closest to the other verdict.
struct Measured {
  int checks = 0;
  int noise = 0;
  double chi_ratio = 0;     // chi-square / its limit
  int empty_over = 0;       // empty codes less their limit
  std::uint64_t chars = 0;  // characters of the range in the whole text
};

Measured measure(const std::vector<std::string>& decoded, int LOCODE, int HICODE,
                 bool expect_noise) {
  Measured m;
  m.chi_ratio = expect_noise ? 0 : 1e300;
  m.empty_over = expect_noise ? -1000 : 1000;
  CharCounts counts;
  for (const std::string& line : decoded) {
    counts.add(reinterpret_cast<const unsigned char*>(line.data()), line.size());
    const NoiseTest t = noise_test(counts, LOCODE, HICODE);
    m.chars = t.chars;
    if (t.verdict == NoiseVerdict::kTooFew) continue;
    ++m.checks;
    if (t.verdict == NoiseVerdict::kNoise) ++m.noise;
    const double ratio = t.chi_square / t.chi_limit;
    const int over = t.empty_codes - t.empty_limit;
    if (expect_noise) {
      m.chi_ratio = std::max(m.chi_ratio, ratio);
      m.empty_over = std::max(m.empty_over, over);
    } else if (std::max(ratio - 1, static_cast<double>(over)) <
               std::max(m.chi_ratio - 1, static_cast<double>(m.empty_over))) {
      // The line where the text was nearest to both limits at once.
      m.chi_ratio = ratio;
      m.empty_over = over;
    }
  }
  return m;
}

void print(const char* what, const std::string& name, const Measured& m) {
  std::printf("[ noise    ] %-5s %-44s checks %4d  chi/limit %7.3f  empty-limit %4d\n", what,
              name.c_str(), m.checks, m.chi_ratio, m.empty_over);
}

// The tree's own files, found from the test data folder (tests/data).
const std::string kTop = std::string(MV5_TEST_DATA) + "/../..";
const std::string kExamples = kTop + "/examples";
std::string examples(const char* name) { return read_all(kExamples + "/" + name); }
std::string data(const std::string& path) { return read_all(std::string(MV5_TEST_DATA) + path); }
std::string source(const char* path) { return read_all(kTop + "/" + path); }

std::string base64_of(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out, line;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      v = v << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    for (std::size_t j = 0; j < 4; ++j) line += j <= n ? digits[v >> (18 - 6 * j) & 63] : '=';
    if (line.size() >= 76) {
      out += line + "\r\n";
      line.clear();
    }
  }
  return out + line + "\r\n";
}

std::string hex_dump_of(const std::string& bytes) {
  std::string out;
  char buf[32];
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    std::snprintf(buf, sizeof buf, "%08zx ", i);
    out += buf;
    for (std::size_t j = i; j < i + 16 && j < bytes.size(); ++j) {
      std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned char>(bytes[j]));
      out += buf;
    }
    out += "\r\n";
  }
  return out;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

const std::string kProse =
    "It was late in the autumn when the survey party came down from the ridge. The weather had\n"
    "turned twice in one week, and the men were glad of the stove in the hut by the lake. Their\n"
    "notes filled three books: heights, bearings, the depth of every stream they had crossed,\n"
    "and the names that the shepherds gave to the passes, which were not the names on the old\n"
    "maps. Nobody could say which of them was right, and in the end they wrote down both.\n";

// Just over 200 characters each.
const std::string kShortProse =
    "Please find the revised figures attached. The totals for March changed after we counted\n"
    "the returns from the northern depot, which came in late. Let me know if anything looks odd\n"
    "before Friday, so that the report can go out.\n";
const std::string kShortCode =
    "int main(int argc, char** argv) {\n"
    "  if (argc < 2) return 64;\n"
    "  std::ifstream in(argv[1]);\n"
    "  std::string line;\n"
    "  while (std::getline(in, line)) std::cout << line.size() << '\\n';\n"
    "  // Lines are counted as read.\n"
    "  return in.bad() ? 2 : 0;\n"
    "}\n";

std::string many_blanks() {
  std::string s;
  for (int i = 0; i < 40; ++i) {
    char buf[100];
    std::snprintf(buf, sizeof buf, "%6d        %-12s%10.2f          %3d%%\n", 1000 + i * 37,
                  i % 3 == 0 ? "north" : "south-east", i * 3.25, (i * 7) % 100);
    s += buf;
  }
  return s;
}

std::string csv_table() {
  std::string s = "date,station,reading,unit,checked\n";
  for (int i = 0; i < 30; ++i) {
    char buf[100];
    std::snprintf(buf, sizeof buf, "2026-%02d-%02d,%s,%d.%02d,%s,%s\n", i % 12 + 1, i % 28 + 1,
                  i % 3 == 0 ? "North Gate" : "River", 10 + i * 7 % 90, i * 13 % 100,
                  i % 2 ? "mm" : "hPa", i % 5 ? "yes" : "no");
    s += buf;
  }
  return s;
}

std::string json_records() {
  std::string s = "[\n";
  for (int i = 0; i < 20; ++i) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "  {\"id\": %d, \"name\": \"item-%03d\", \"price\": %d.%02d, \"tags\": "
                  "[\"a%d\", \"b\"], \"ok\": %s},\n",
                  i, i * 7, i * 3, i * 11 % 100, i % 4, i % 3 ? "true" : "false");
    s += buf;
  }
  return s + "]\n";
}

struct RealText {
  std::string name;
  std::string text;
};

std::vector<RealText> real_texts() {
  const std::string rnd = random_bytes(3000, 11);
  return {
      {"examples/logbook.txt", examples("logbook.txt")},
      {"English prose", kProse},
      {"C++ code (src/run/noise.cpp)", source("src/run/noise.cpp")},
      {"C++ code (src/cipher/generators.cpp)", source("src/cipher/generators.cpp")},
      {"shell code (examples/run.sh)", examples("run.sh")},
      {"base64 of random bytes", base64_of(rnd)},
      {"base64 of random bytes, 204 chars", base64_of(rnd.substr(0, 150))},
      {"base64 of the log book", base64_of(examples("logbook.txt").substr(0, 2000))},
      {"hex dump of random bytes", hex_dump_of(rnd.substr(0, 1000))},
      {"hex dump, 4 lines", hex_dump_of(rnd.substr(0, 64))},
      {"short prose", kShortProse},
      {"short code", kShortCode},
      {"table with many blanks", many_blanks()},
      {"CSV table", csv_table()},
      {"JSON records", json_records()},
      {"the committed known-answer plain text", data("/known_answer/kind1/plain.txt")},
  };
}

TEST(RunNoise, RealTextsDecodedWithTheirOwnKeysNeverAlarm) {
  const RunSetup s = setup_from(kExamples);
  for (const RealText& t : real_texts()) {
    const std::vector<std::string> plain = file_lines(t.text);
    const std::vector<std::string> decoded = run_loop(s, 'D', run_loop(s, 'E', plain));
    const Measured m = measure(decoded, s.cfg.LOCODE, s.cfg.HICODE, false);
    print("text", t.name, m);
    EXPECT_GE(m.checks, 1) << t.name << ": under 200 characters";
    EXPECT_EQ(m.noise, 0) << t.name;
  }
}

// Whether a wrong setup makes noise of a file of this setup. Two do not always, and are measured
// apart: under kind 1 a draw scales with its range, so a range of another width shifts each code
// by a little and the text shows through; and a swap that keeps KEYS(1) and leaves other
// generator seeds in place decodes every character drawn from those seeds rightly.
bool always(const RunSetup&) { return true; }
bool kind_2_or_3(const RunSetup& s) { return s.cfg.KIND == 2 || s.cfg.KIND == 3; }
bool three_keys(const RunSetup& s) { return s.keys.size() == 3; }

struct Wrong {
  const char* name;
  void (*change)(RunSetup&);
  bool (*makes_noise)(const RunSetup&) = always;
};

const Wrong kWrong[] = {
    {"keys reversed", [](RunSetup& s) { std::reverse(s.keys.begin(), s.keys.end()); }},
    {"first two keys swapped", [](RunSetup& s) { std::swap(s.keys[0], s.keys[1]); }},
    {"last two keys swapped",
     [](RunSetup& s) { std::swap(s.keys[s.keys.size() - 2], s.keys.back()); }, three_keys},
    {"a blank last key line (a key of 0)", [](RunSetup& s) { s.keys.push_back(0); }},
    {"a blank first key line (a key of 0)", [](RunSetup& s) { s.keys.insert(s.keys.begin(), 0); }},
    {"the next generator kind",
     [](RunSetup& s) { s.cfg.KIND = static_cast<std::int16_t>(s.cfg.KIND % 3 + 1); }},
    {"the generator kind after that",
     [](RunSetup& s) { s.cfg.KIND = static_cast<std::int16_t>((s.cfg.KIND + 1) % 3 + 1); }},
    {"range 32..127", [](RunSetup& s) { s.cfg.HICODE = 127; }, kind_2_or_3},
    {"range 32..125", [](RunSetup& s) { s.cfg.HICODE = 125; }, kind_2_or_3},
    {"range 14..255",
     [](RunSetup& s) {
       s.cfg.LOCODE = 14;
       s.cfg.HICODE = 255;
     },
     kind_2_or_3},
};

TEST(RunNoise, WrongDecodesOfRealCodedFilesAlarm) {
  struct Coded {
    std::string name;
    RunSetup setup;
    std::vector<std::string> records;
  };
  std::vector<Coded> files;
  for (const char* kind : {"kind1", "kind2", "kind3"}) {
    const std::string dir = std::string(MV5_TEST_DATA) + "/known_answer/" + kind;
    std::vector<std::string> lines = file_lines(read_all(dir + "/coded.mv5"));
    lines.erase(lines.begin());  // the header
    files.push_back({std::string("known answer ") + kind, setup_from(dir), lines});
    // The known-answer texts are short; the log book under the same setup is not.
    const RunSetup setup = setup_from(dir);
    files.push_back({std::string("logbook, known-answer setup ") + kind, setup,
                     run_loop(setup, 'E', file_lines(examples("logbook.txt")))});
  }
  const RunSetup ex = setup_from(kExamples);
  files.push_back({"examples/logbook", ex, run_loop(ex, 'E', file_lines(examples("logbook.txt")))});
  const RunSetup plain_kind2 = setup_of(2, 'N', 32, 126, 1, ex.keys);
  files.push_back({"logbook, kind 2, no TRANSP", plain_kind2,
                   run_loop(plain_kind2, 'E', file_lines(examples("logbook.txt")))});

  for (const Coded& f : files) {
    // The right setup gives the text back, and a text it is.
    const Measured right =
        measure(run_loop(f.setup, 'D', f.records), f.setup.cfg.LOCODE, f.setup.cfg.HICODE, false);
    EXPECT_EQ(right.noise, 0) << f.name;
    for (const Wrong& w : kWrong) {
      RunSetup s = f.setup;
      w.change(s);
      derive_range(s.cfg);
      const std::vector<std::string> decoded = run_loop(s, 'D', f.records);
      const Measured m = measure(decoded, s.cfg.LOCODE, s.cfg.HICODE, true);
      if (!w.makes_noise(f.setup)) {
        // Measured for the record; what comes back is still not the text.
        print("part", f.name + ", " + w.name, m);
        EXPECT_NE(decoded, run_loop(f.setup, 'D', f.records)) << f.name << ", " << w.name;
        continue;
      }
      print("noise", f.name + ", " + w.name, m);
      // Below the least length a count may be too few to tell, never a text.
      if (m.chars >= noise_least_chars(s.cfg.HICODE - s.cfg.LOCODE + 1)) {
        EXPECT_GE(m.checks, 1) << f.name << ", " << w.name;
      }
      EXPECT_EQ(m.noise, m.checks) << f.name << ", " << w.name;
    }
  }
}

TEST(RunNoise, LimitsAndVerdicts) {
  // The chi-square limit at 1e-6 for 94 degrees of freedom (exact quantile 174.7).
  EXPECT_NEAR(noise_chi_limit(95), 174.6, 0.5);
  // 200 characters over 95 codes leave 11.4 empty on average; at 1e-6 no more than 25.
  EXPECT_EQ(noise_empty_limit(200, 95), 25);
  EXPECT_EQ(noise_empty_limit(5000, 95), 0);

  CharCounts counts;
  for (int i = 0; i < 199; ++i) counts.add(static_cast<unsigned char>(32 + i % 95));
  EXPECT_EQ(noise_test(counts, 32, 126).verdict, NoiseVerdict::kTooFew);
  counts.add('A');
  const NoiseTest even = noise_test(counts, 32, 126);
  EXPECT_EQ(even.verdict, NoiseVerdict::kNoise);
  EXPECT_EQ(even.chars, 200u);
  EXPECT_EQ(even.empty_codes, 0);
  EXPECT_EQ(noise_text(even),
            "the 200 decoded characters are spread evenly over the 95 codes of the range, as "
            "decoding with other keys, another generator kind or another character range gives");
  // Codes outside the range take no part.
  counts.add(reinterpret_cast<const unsigned char*>("\x01\x02\xFF"), 3);
  EXPECT_EQ(noise_test(counts, 32, 126).chars, 200u);

  CharCounts blanks;
  for (int i = 0; i < 500; ++i) blanks.add(' ');
  const NoiseTest t = noise_test(blanks, 32, 126);
  EXPECT_EQ(t.verdict, NoiseVerdict::kText);
  EXPECT_EQ(t.empty_codes, 94);
  EXPECT_EQ(noise_text(t), "");
  EXPECT_EQ(noise_test(blanks, 32, 32).verdict, NoiseVerdict::kTooFew);
}

// Texts over nearly every code of the range: the 85-symbol encodings of bytes and lists of
// random passwords. Each is spread almost evenly over the codes it uses.
std::string base85_of(const std::string& bytes, const std::string& digits, bool zero_as_z,
                      std::size_t width) {
  std::string out, line;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      v = v << 8 | (i + j < bytes.size() ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    if (zero_as_z && v == 0) {
      line += 'z';
    } else {
      char group[5];
      for (int j = 4; j >= 0; --j, v /= 85) group[j] = digits[v % 85];
      line.append(group, 5);
    }
    if (line.size() >= width) {
      out += line + "\r\n";
      line.clear();
    }
  }
  return line.empty() ? out : out + line + "\r\n";
}

std::string ascii85_digits() {
  std::string d;
  for (char c = '!'; c <= 'u'; ++c) d += c;
  return d;
}
const std::string kRfc1924Digits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";
const std::string kZ85Digits =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Random passwords of 10 to 20 characters a line, drawn from the printable codes but the blank
// and `left_out`.
std::string passwords(const std::string& left_out, std::size_t chars, unsigned seed) {
  std::string symbols;
  for (char c = '!'; c <= '~'; ++c) {
    if (left_out.find(c) == std::string::npos) symbols += c;
  }
  std::mt19937 rng(seed);
  std::string out;
  for (std::size_t n = 0; n < chars;) {
    const std::size_t len = 10 + rng() % 11;
    for (std::size_t i = 0; i < len; ++i) out += symbols[rng() % symbols.size()];
    out += "\r\n";
    n += len;
  }
  return out;
}

struct NearText {
  std::string name;
  std::string text;
  int symbols;  // codes of 32..126 that it uses
};

std::vector<NearText> near_range_texts() {
  const std::string rnd = random_bytes(1200, 23);
  std::string with_zeros = rnd;
  for (std::size_t i = 100; i < with_zeros.size(); i += 200) with_zeros.replace(i, 8, 8, '\0');
  return {
      {"Ascii85", base85_of(rnd, ascii85_digits(), false, 75), 85},
      {"Ascii85 framed, with z", "<~" + base85_of(with_zeros, ascii85_digits(), true, 75) + "~>",
       87},
      {"RFC 1924 base85", base85_of(rnd, kRfc1924Digits, false, 64), 85},
      {"Z85", base85_of(rnd, kZ85Digits, false, 80), 85},
      {"passwords over 85 symbols", passwords("\"'`\\Il1O0", 1500, 6), 85},
      {"passwords over 90 symbols", passwords("\"'`\\", 1500, 5), 90},
      {"passwords over 94 symbols", passwords("", 2500, 4), 94},
  };
}

// What the short-text rule stands on: a text that leaves kNoiseGap or more codes of the range
// unused is never noise, and from noise_least_chars() on it is a text at every line. One that
// leaves fewer is told once noise leaves fewer codes empty than it does.
TEST(RunNoise, TextsOverNearlyTheWholeRangeAreNeverNoise) {
  const RunSetup s = setup_from(kExamples);
  const int codes = s.cfg.HICODE - s.cfg.LOCODE + 1;
  const std::uint64_t least = noise_least_chars(codes);
  EXPECT_EQ(least, 442u);
  for (const NearText& t : near_range_texts()) {
    SCOPED_TRACE(t.name);
    const bool within_gap = codes - t.symbols >= kNoiseGap;
    std::uint64_t text_from = least;
    if (!within_gap) {
      while (noise_empty_limit(text_from, codes) >= codes - t.symbols) ++text_from;
    }
    const std::vector<std::string> decoded = run_loop(s, 'D', run_loop(s, 'E', file_lines(t.text)));
    CharCounts counts;
    int too_few = 0, noise = 0, told = 0;
    std::uint64_t first_told = 0;
    for (const std::string& line : decoded) {
      counts.add(reinterpret_cast<const unsigned char*>(line.data()), line.size());
      const NoiseTest v = noise_test(counts, s.cfg.LOCODE, s.cfg.HICODE);
      if (within_gap) {
        EXPECT_NE(v.verdict, NoiseVerdict::kNoise) << "at " << v.chars << " characters";
      }
      if (v.chars >= text_from) {
        EXPECT_EQ(v.verdict, NoiseVerdict::kText) << v.chars;
      }
      if (v.verdict == NoiseVerdict::kTooFew && v.chars >= kNoiseMinChars) ++too_few;
      if (v.verdict == NoiseVerdict::kNoise) ++noise;
      if (v.verdict == NoiseVerdict::kText && ++told == 1) first_told = v.chars;
    }
    EXPECT_GE(told, 1);
    std::printf(
        "[ noise    ] %-5s %-30s %2d symbols: too few at %2d lines, noise at %2d, a text "
        "from %4llu characters\n",
        within_gap ? "near" : "part", t.name.c_str(), t.symbols, too_few, noise,
        static_cast<unsigned long long>(first_told));
  }
}

// The rule costs nothing from the least length on: wrong decodes of real texts and of the texts
// over nearly the whole range are noise at every line from there.
TEST(RunNoise, NoiseIsToldFromTheLeastLengthOn) {
  const RunSetup right = setup_from(kExamples);
  std::vector<RealText> texts;
  for (const NearText& t : near_range_texts()) texts.push_back({t.name, t.text});
  texts.push_back({"examples/logbook.txt", examples("logbook.txt")});
  texts.push_back({"CSV table", csv_table()});
  texts.push_back({"base64 of random bytes", base64_of(random_bytes(1500, 3))});
  for (const RealText& t : texts) {
    const std::vector<std::string> coded = run_loop(right, 'E', file_lines(t.text));
    for (const Wrong& w : {kWrong[0], kWrong[1], kWrong[3], kWrong[5]}) {
      SCOPED_TRACE(t.name + ", " + w.name);
      RunSetup s = right;
      w.change(s);
      derive_range(s.cfg);
      const std::uint64_t least = noise_least_chars(s.cfg.HICODE - s.cfg.LOCODE + 1);
      CharCounts counts;
      int checks = 0;
      for (const std::string& line : run_loop(s, 'D', coded)) {
        counts.add(reinterpret_cast<const unsigned char*>(line.data()), line.size());
        const NoiseTest v = noise_test(counts, s.cfg.LOCODE, s.cfg.HICODE);
        EXPECT_NE(v.verdict, NoiseVerdict::kText) << v.chars;
        if (v.chars < least) continue;
        ++checks;
        EXPECT_EQ(v.verdict, NoiseVerdict::kNoise) << v.chars;
      }
      EXPECT_GE(checks, 1);
    }
  }
}

// What the rule costs below the least length: the share of noise that leaves kNoiseGap codes or
// more empty and so is too few to tell, measured on even spreads of seeded random codes; from
// the least length on, none.
TEST(RunNoise, NoiseTooFewToTellOnlyBelowTheLeastLength) {
  std::mt19937 rng(2027);
  const int kSpreads = 1000;
  for (std::uint64_t chars : {200u, 250u, 300u, 350u, 400u, 442u, 500u}) {
    int too_few = 0, text = 0;
    for (int k = 0; k < kSpreads; ++k) {
      CharCounts c;
      for (std::uint64_t i = 0; i < chars; ++i) c.add(static_cast<unsigned char>(32 + rng() % 95));
      const NoiseVerdict v = noise_test(c, 32, 126).verdict;
      if (v == NoiseVerdict::kTooFew) ++too_few;
      if (v == NoiseVerdict::kText) ++text;
    }
    std::printf("[ noise    ] even spreads of %3llu characters: %5.2f %% too few to tell\n",
                static_cast<unsigned long long>(chars), 100.0 * too_few / kSpreads);
    EXPECT_EQ(text, 0) << chars;
    if (chars >= noise_least_chars(95)) {
      EXPECT_EQ(too_few, 0) << chars;
    }
  }
}

// Counts at the edges of the rule, each with its verdict and sentence.
TEST(RunNoise, TooFewCharactersToTell) {
  // `chars` characters in turn over the first `used` codes of 32..126.
  auto even = [](int chars, int used) {
    CharCounts c;
    for (int i = 0; i < chars; ++i) c.add(static_cast<unsigned char>(32 + i % used));
    return c;
  };
  struct Case {
    const char* name;
    CharCounts counts;
    int LOCODE, HICODE;
    NoiseVerdict verdict;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"fewer than 200", even(199, 95), 32, 126, NoiseVerdict::kTooFew,
       "too few characters to tell noise from text (199 of the 442 needed)"},
      {"85 codes, 200 characters", even(200, 85), 32, 126, NoiseVerdict::kTooFew,
       "too few characters to tell noise from text (200 of the 442 needed)"},
      {"87 codes, one short of the least length", even(441, 87), 32, 126, NoiseVerdict::kTooFew,
       "too few characters to tell noise from text (441 of the 442 needed)"},
      {"87 codes at the least length", even(442, 87), 32, 126, NoiseVerdict::kText, ""},
      {"85 codes, 400 characters", even(400, 85), 32, 126, NoiseVerdict::kText, ""},
      {"every code, 200 characters", even(200, 95), 32, 126, NoiseVerdict::kNoise, ""},
      {"five codes empty, fewer than the gap", even(300, 90), 32, 126, NoiseVerdict::kNoise, ""},
      {"a range of one code", even(500, 1), 32, 32, NoiseVerdict::kTooFew,
       "a range of one code cannot tell noise from text"},
      {"200 codes, 600 characters over 190", even(600, 190), 32, 231, NoiseVerdict::kTooFew,
       "too few characters to tell noise from text (600 of the 1101 needed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NoiseTest t = noise_test(c.counts, c.LOCODE, c.HICODE);
    EXPECT_EQ(t.verdict, c.verdict);
    EXPECT_EQ(too_few_text(t), c.text);
  }
  struct Least {
    int codes;
    std::uint64_t chars;
  };
  for (const Least& l : std::vector<Least>{{1, UINT64_MAX},
                                           {2, 200},
                                           {20, 200},
                                           {64, 267},
                                           {95, 442},
                                           {96, 448},
                                           {224, 1260},
                                           {256, 1478}}) {
    EXPECT_EQ(noise_least_chars(l.codes), l.chars) << l.codes << " codes";
    // From there on, noise leaves fewer than kNoiseGap codes empty but with kNoiseAlpha.
    if (l.codes == 1) continue;
    EXPECT_LT(noise_empty_limit(l.chars, l.codes), kNoiseGap) << l.codes << " codes";
    if (l.chars > kNoiseMinChars) {
      EXPECT_GE(noise_empty_limit(l.chars - 1, l.codes), kNoiseGap) << l.codes << " codes";
    }
  }
}

// Counts taken a piece at a time, large pieces through the four tallies, equal those taken a
// byte at a time, whatever the piece's length and the codes in it.
TEST(RunNoise, CountsOfPiecesEqualCountsOfBytes) {
  std::mt19937 rng(7);
  for (std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 1027u, 70000u}) {
    for (bool one_code : {false, true}) {
      std::vector<unsigned char> bytes(size);
      for (unsigned char& b : bytes) b = one_code ? 'e' : static_cast<unsigned char>(rng());
      CharCounts piece, single;
      piece.add(bytes.data(), bytes.size());
      piece.add(bytes.data(), bytes.size());
      for (int twice = 0; twice < 2; ++twice) {
        for (unsigned char b : bytes) single.add(b);
      }
      EXPECT_TRUE(std::equal(std::begin(piece.of), std::end(piece.of), std::begin(single.of)))
          << size << (one_code ? " of one code" : "");
    }
  }
}

}  // namespace
}  // namespace mv5::run
