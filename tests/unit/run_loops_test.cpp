// The specialised record layouts against the layout interpreter, which defines them, on random
// lines; and the fast record loop against the straightforward one, byte for byte, on inputs of
// megabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "files/coded_file.h"
#include "files/coded_record.h"
#include "files/line_tap.h"
#include "files/plain_text.h"
#include "recio/lines.h"
#include "recio/transfer.h"
#include "recio_test_support.h"
#include "run/context.h"
#include "run/fast_loop.h"
#include "run/noise_watch.h"
#include "run/records.h"
#include "run/reference_loop.h"
#include "run/split/parallel.h"

namespace mv5::run {
namespace {

using recio::IoResult;
using recio::fixture::Lines;

bool same(const IoResult& a, const IoResult& b) {
  return a.status == b.status && a.number == b.number && a.category == b.category;
}

// A record sink that keeps every record, each followed by CR LF as a file would hold it.
class Collect final : public recio::RecordSink {
 public:
  [[nodiscard]] IoResult put_record(std::string_view record) override {
    data.append(record);
    data.append("\r\n");
    return IoResult::Ok();
  }
  std::string data;
};

// Lines of a text by the file line rules.
class TextSource final : public recio::RecordSource {
 public:
  explicit TextSource(std::string text)
      : bytes_(std::move(text)), lines_(bytes_, recio::LineRules::kFile) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    switch (lines_.next()) {
      case recio::LineReader::Status::kOk:
        record = lines_.line();
        return IoResult::Ok();
      case recio::LineReader::Status::kEnd:
        return IoResult::End();
      case recio::LineReader::Status::kError:
        break;
    }
    return IoResult::System(lines_.error());
  }
  recio::LineReader* file_lines() { return &lines_; }

 private:
  recio::StringSource bytes_;
  recio::LineReader lines_;
};

std::string random_line(std::mt19937& rng, int max_length, const std::string& alphabet) {
  std::string line(rng() % static_cast<unsigned>(max_length + 1), ' ');
  for (char& c : line) c = alphabet[rng() % alphabet.size()];
  return line;
}

TEST(FastpathRecords, PlainReadAgreesWithTheInterpreter) {
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    // Words, runs of blanks, tabs and other bytes; lines shorter and longer than 80 columns.
    const std::string line = random_line(rng, 120, i % 3 == 0 ? "ab  \t" : "abc xyz    \x01\xff");
    unsigned char ref[kLineSize], fast[kLineSize];
    std::memset(ref, '#', sizeof ref);
    std::memset(fast, '#', sizeof fast);
    std::int16_t ref_n = -7;
    recio::OneLineSource one(line);
    ASSERT_TRUE(files::read_plain_record(one, ref, ref_n).ok());
    const std::int16_t fast_n = files::fast::read_plain(line, fast);
    ASSERT_EQ(ref_n, fast_n) << '"' << line << '"';
    ASSERT_EQ(std::string(ref, ref + kLineSize), std::string(fast, fast + kLineSize)) << line;
    ASSERT_EQ(files::fast::plain_length(line), ref_n) << '"' << line << '"';
  }
}

TEST(FastpathRecords, CodedReadAgreesWithTheInterpreter) {
  std::mt19937 rng(5);
  // Count fields of every kind the interpreter knows: digits, blanks anywhere, signs, commas,
  // tabs, letters, counts above 512, lines shorter than their count and than the field.
  const char* fields[] = {"  0",  " 80", "512", "513", "999", "  7",  "7  ", " 1 ",
                          "   ",  "",    "5",   "-5",  " -1", "0-5",  "+12", "1,2",
                          "\t12", "ab3", " 8a", "-",   "  -", "00080"};
  for (int i = 0; i < 20000; ++i) {
    std::string line = fields[rng() % std::size(fields)];
    if (rng() % 2 == 0) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%3u", static_cast<unsigned>(rng() % 530));
      line = digits;
    }
    if (line.size() >= 3 || rng() % 4 == 0) line += random_line(rng, 600, "Qz 9~!\t");
    unsigned char ref[kLineSize], fast[kLineSize];
    std::memset(ref, '#', sizeof ref);
    std::memset(fast, '#', sizeof fast);
    std::int16_t ref_n = -7, fast_n = -7;
    recio::OneLineSource one(line);
    const IoResult r1 = files::read_coded_record(one, ref, ref_n);
    const IoResult r2 = files::fast::read_coded(line, fast, fast_n);
    ASSERT_TRUE(same(r1, r2)) << '"' << line << '"';
    ASSERT_EQ(ref_n, fast_n) << line;
    ASSERT_EQ(std::string(ref, ref + kLineSize), std::string(fast, fast + kLineSize)) << line;
    // The length alone, as the range loop's survey takes it.
    std::int16_t count_n = -7;
    const IoResult r3 = files::fast::read_coded_count(line, fast, count_n);
    ASSERT_TRUE(same(r1, r3)) << '"' << line << '"';
    ASSERT_EQ(ref_n, count_n) << line;
  }
}

TEST(FastpathRecords, CodedWriteAgreesWithTheInterpreter) {
  unsigned char line[kLineSize];
  for (int i = 0; i < kLineSize; ++i) line[i] = static_cast<unsigned char>(33 + i % 90);
  Collect ref;
  char room[files::fast::kRecordRoom];
  for (int n = 0; n <= kLineSize; ++n) {
    ref.data.clear();
    ASSERT_TRUE(files::write_coded_record(ref, line, static_cast<std::int16_t>(n)).ok());
    const int length = files::fast::format_coded(line, static_cast<std::int16_t>(n), room);
    ASSERT_EQ(ref.data, std::string(room, static_cast<std::size_t>(length)) + "\r\n") << n;
  }
  EXPECT_EQ(files::fast::format_coded(line, -1, room), -1);
  EXPECT_EQ(files::fast::format_coded(line, kLineSize + 1, room), -1);
}

// ---- The loop -----------------------------------------------------------------------------

// Megabytes in optimized builds; a tenth of that under the sanitizers' unoptimized builds.
#ifdef __OPTIMIZE__
constexpr std::size_t kLoopBytes = 3 << 20;
#else
constexpr std::size_t kLoopBytes = 300 << 10;
#endif

constexpr std::int32_t kTop = 2147483647;

struct LoopCase {
  std::int16_t KIND;
  char TRANSP;
  bool echoes;
  bool resetting_keys;
  int equal_run;  // 0: random lengths; n: runs of n records of one length
};

// A case by its settings in test listings and failures, not as a dump of its bytes.
void PrintTo(const LoopCase& c, std::ostream* os) {
  *os << "kind " << c.KIND << ", TRANSP " << c.TRANSP << (c.echoes ? ", echoes" : "")
      << (c.resetting_keys ? ", resetting keys" : "") << ", equal runs of " << c.equal_run;
}

// Notices written into the echo stream, so that their order among the echoes is compared too.
class NoticesInto final : public cipher::NoticeSink {
 public:
  explicit NoticesInto(Collect& into) : into_(into) {}
  void notice(cipher::Notice n, std::int16_t JTEMP, std::int16_t JSIZE) override {
    into_.data += "<notice " + std::to_string(static_cast<int>(n)) + " " + std::to_string(JTEMP) +
                  " " + std::to_string(JSIZE) + ">\r\n";
  }

 private:
  Collect& into_;
};

// Words and blanks in lines of 0 to 80 characters, some longer, some with trailing blanks,
// tabs or codes outside the range; CR LF line ends and now and then a lone LF.
std::string make_text(std::mt19937& rng, std::size_t bytes, int equal_run) {
  std::string text;
  text.reserve(bytes + 200);
  int length = 0;
  for (std::size_t rec = 0; text.size() < bytes; ++rec) {
    if (equal_run == 0 || rec % static_cast<std::size_t>(equal_run) == 0) {
      length = static_cast<int>(rng() % (rng() % 50 == 0 ? 120 : 81));
    }
    std::string line;
    while (static_cast<int>(line.size()) < length) {
      const auto pick = static_cast<unsigned>(rng() % 200);
      if (pick == 0) {
        line.push_back('\t');
      } else if (pick == 1) {
        line.push_back(static_cast<char>(0xE9));
      } else if (pick < 30) {
        line.push_back(' ');
      } else {
        line.push_back(static_cast<char>('a' + rng() % 26));
      }
    }
    if (equal_run != 0 && !line.empty()) line.back() = 'z';  // keep the length
    text += line;
    text += rng() % 40 == 0 ? "\n" : "\r\n";
  }
  return text;
}

enum class Engine { kReference, kFast, kThreads };

struct Outcome {
  std::string out;
  std::string console;  // echoes and notices, in their order
  LoopResult result;
};

// With kThreads: `threads` threads over blocks of `block` bytes, small enough to cross many.
Outcome run(Engine engine, const LoopCase& c, char MODE, const std::string& input, int threads = 4,
            std::size_t block = 96 << 10) {
  auto ctx = std::make_unique<RunContext>();
  Config& cfg = ctx->cfg;
  cfg.KIND = c.KIND;
  cfg.TRANSP = c.TRANSP;
  cfg.LOCODE = 32;
  cfg.HICODE = 126;
  cfg.NSHUF = 7;
  cfg.ECHOIN = c.echoes ? 'Y' : 'N';
  cfg.ECHOUT = c.echoes ? 'Y' : 'N';
  cfg.NRANGE = static_cast<std::int16_t>(cfg.HICODE - cfg.LOCODE + 1);
  cfg.NRANG2 = static_cast<std::int16_t>(2 * cfg.NRANGE);
  const std::vector<std::int32_t> plain = {1234567891, 987654321, 555555555,  2000000001,
                                           31415926,   27182818,  1618033988, 141421356};
  // Zero, negative and modulus keys, zero halves and halves equal to RANDJ4's moduli.
  const std::vector<std::int32_t> resetting = {
      kTop, 0, -5, 65536 * 7, 12345, 32749 + 65536 * 3, 1 + 65536 * 32717, 99991, 314159};
  for (std::int32_t k : c.resetting_keys ? resetting : plain) ctx->bank.KEYS[++ctx->bank.NSIZE] = k;
  ctx->MODE = MODE;
  ctx->cipher.KIND = cfg.KIND;
  TextSource in(input);
  Outcome o;
  Collect out, console;
  NoticesInto notices(console);
  const LoopPlan plan = plan_of(in, out, &console, in.file_lines());
  switch (engine) {
    case Engine::kReference:
      o.result = record_loop_reference(*ctx, plan_of(in, out, &console), notices);
      break;
    case Engine::kFast:
      o.result = fast_loop(*ctx, plan, notices);
      break;
    case Engine::kThreads:
      // Where the keystream cannot be split the engine takes one thread, as record_loop does.
      o.result = parallel_serves(*ctx) ? parallel_loop(*ctx, plan, threads, block)
                                       : fast_loop(*ctx, plan, notices);
      break;
  }
  o.out = std::move(out.data);
  o.console = std::move(console.data);
  return o;
}

void expect_same(const Outcome& a, const Outcome& b) {
  EXPECT_TRUE(same(a.result.io, b.result.io));
  EXPECT_EQ(a.result.on_output, b.result.on_output);
  ASSERT_EQ(a.out.size(), b.out.size());
  ASSERT_TRUE(a.out == b.out) << "first difference at byte "
                              << std::mismatch(a.out.begin(), a.out.end(), b.out.begin()).first -
                                     a.out.begin();
  ASSERT_EQ(a.console.size(), b.console.size());
  ASSERT_TRUE(a.console == b.console);
}

class FastpathLoopCase : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FastpathLoopCase, EncodesAndDecodesByteForByteAsTheReferenceLoop) {
  const LoopCase& c = GetParam();
  std::mt19937 rng(static_cast<unsigned>(c.KIND * 17 + c.TRANSP + c.equal_run));
  const std::string text = make_text(rng, kLoopBytes, c.equal_run);
  const Outcome ref_e = run(Engine::kReference, c, 'E', text);
  const Outcome fast_e = run(Engine::kFast, c, 'E', text);
  expect_same(ref_e, fast_e);
  if (c.resetting_keys) {
    EXPECT_NE(ref_e.console.find("<notice"), std::string::npos);
  }
  const Outcome ref_d = run(Engine::kReference, c, 'D', ref_e.out);
  const Outcome fast_d = run(Engine::kFast, c, 'D', ref_e.out);
  expect_same(ref_d, fast_d);
}

INSTANTIATE_TEST_SUITE_P(
    Fastpath, FastpathLoopCase,
    ::testing::Values(LoopCase{1, 'Y', false, false, 0}, LoopCase{2, 'Y', false, false, 0},
                      LoopCase{3, 'Y', false, false, 0}, LoopCase{1, 'N', false, false, 0},
                      LoopCase{2, 'N', false, false, 0}, LoopCase{3, 'N', false, false, 0},
                      LoopCase{1, 'Y', true, true, 0}, LoopCase{2, 'Y', true, true, 0},
                      LoopCase{3, 'Y', true, true, 0}, LoopCase{1, 'Y', false, false, 12000},
                      LoopCase{3, 'Y', true, false, 12000}, LoopCase{5, 'N', true, true, 0}));

// The threaded engine against one thread, on the same cases.
TEST_P(FastpathLoopCase, ThreadsWriteWhatOneThreadWrites) {
  const LoopCase& c = GetParam();
  std::mt19937 rng(static_cast<unsigned>(c.KIND * 23 + c.TRANSP + c.equal_run));
  const std::string text = make_text(rng, kLoopBytes, c.equal_run);
  const Outcome one_e = run(Engine::kFast, c, 'E', text);
  const Outcome one_d = run(Engine::kFast, c, 'D', one_e.out);
  for (int threads : {2, 5}) {
    SCOPED_TRACE(threads);
    expect_same(one_e, run(Engine::kThreads, c, 'E', text, threads));
    expect_same(one_d, run(Engine::kThreads, c, 'D', one_e.out, threads));
  }
  // One block for the whole input, cut into many segments.
  expect_same(one_e, run(Engine::kThreads, c, 'E', text, 7, 16 << 20));
}

// The bytes of a string, read in pieces of at most `piece` bytes (so that line ends fall at the
// edges of reads), failing with EIO once `fail_at` bytes are read.
class PieceSource final : public recio::ByteSource {
 public:
  PieceSource(std::string data, std::size_t piece, std::size_t fail_at)
      : data_(std::move(data)), piece_(piece), fail_at_(fail_at) {}
  long read(char* buf, std::size_t n) override {
    if (pos_ >= fail_at_) {
      errno = EIO;
      return -1;
    }
    const std::size_t take = std::min({n, piece_, data_.size() - pos_, fail_at_ - pos_});
    std::memcpy(buf, data_.data() + pos_, take);
    pos_ += take;
    return static_cast<long>(take);
  }

 private:
  std::string data_;
  std::size_t piece_, fail_at_, pos_ = 0;
};

class PieceLines final : public recio::RecordSource {
 public:
  PieceLines(std::string data, std::size_t piece, std::size_t fail_at)
      : bytes_(std::move(data), piece, fail_at), lines_(bytes_, recio::LineRules::kFile) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    switch (lines_.next()) {
      case recio::LineReader::Status::kOk:
        record = lines_.line();
        return IoResult::Ok();
      case recio::LineReader::Status::kEnd:
        return IoResult::End();
      case recio::LineReader::Status::kError:
        break;
    }
    return IoResult::System(lines_.error());
  }
  recio::LineReader* file_lines() { return &lines_; }
  recio::LineReader& lines() { return lines_; }

 private:
  PieceSource bytes_;
  recio::LineReader lines_;
};

// A kind-1 or kind-3 run of five keys, transposition on, a reshuffle every seven lines, codes 32
// to 126: the settings of the cut and watch cases below.
std::unique_ptr<RunContext> five_key_run(std::int16_t KIND, char MODE, bool echoes) {
  auto ctx = std::make_unique<RunContext>();
  Config& cfg = ctx->cfg;
  cfg.KIND = KIND;
  cfg.TRANSP = 'Y';
  cfg.LOCODE = 32;
  cfg.HICODE = 126;
  cfg.NSHUF = 7;
  cfg.ECHOIN = cfg.ECHOUT = echoes ? 'Y' : 'N';
  cfg.NRANGE = 95;
  cfg.NRANG2 = 190;
  for (std::int32_t k : {1234567891, 987654321, 555555555, 2000000001, 31415926})
    ctx->bank.KEYS[++ctx->bank.NSIZE] = k;
  ctx->MODE = MODE;
  ctx->cipher.KIND = KIND;
  return ctx;
}

// A text's line ends changed at random: CR, LF, CR LF, and LF CR (a line end, then an empty
// line's CR), so that every mixture falls at the edges of reads, blocks and parts.
std::string mixed_line_ends(const std::string& text, std::mt19937& rng) {
  std::string out;
  out.reserve(text.size() + text.size() / 20);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      static const char* const ends[] = {"\r", "\n", "\r\n", "\n\r", "\r\n"};
      out += ends[rng() % 5];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct CutCase {
  const char* name;
  // What is done to the text: mixed line ends, a Ctrl-Z, over-long lines, no last line end.
  bool mixed, ctrl_z, long_lines, no_last_end, ends_in_cr;
  double fail_at;  // a read error after this fraction of the bytes; 0: none
  std::size_t piece;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name << ", pieces of " << c.piece; }

std::string cut_text(const CutCase& c, const std::string& base, std::mt19937& rng, char MODE) {
  std::string t = c.mixed ? mixed_line_ends(base, rng) : base;
  if (c.long_lines && MODE == 'E') {
    // Lines of 4 to 20 KiB, some longer than a block's piece, a few at random places.
    for (int k = 0; k < 6; ++k) {
      std::size_t at = t.find('\n', rng() % t.size());
      if (at == std::string::npos) continue;
      std::string line(4000 + rng() % 16000, 'q');
      for (char& ch : line) ch = static_cast<char>('a' + rng() % 26);
      t.insert(at + 1, line + (k % 2 != 0 ? "\r\n" : "\r"));
    }
  }
  if (c.long_lines && MODE == 'D') {
    // Coded lines carry more than 4 KiB after their count: only the first 4096 bytes count.
    for (int k = 0; k < 6; ++k) {
      std::size_t at = t.find('\n', rng() % t.size());
      if (at == std::string::npos) continue;
      t.insert(at + 1, " 20" + std::string(5000 + rng() % 9000, 'Z') + "\r\n");
    }
  }
  if (c.ctrl_z) {
    const std::size_t at = t.find('\n', t.size() * 3 / 5);
    t.insert(at + 1, "\x1A more text that is never read\r\n");
  }
  if (c.no_last_end) {
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  }
  if (c.ends_in_cr) {
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    t += '\r';
  }
  return t;
}

class FastpathCutCase : public ::testing::TestWithParam<CutCase> {};

// The lines cut in parallel from large reads against the line reader one line at a time: the
// same records, echoes, end or error, and the reader left at the same offset and line number.
TEST_P(FastpathCutCase, ThreadsCutTheLinesAsTheLineReaderDoes) {
  const CutCase& c = GetParam();
  for (const std::int16_t KIND : std::initializer_list<std::int16_t>{1, 2, 3}) {
    for (bool echoes : {false, true}) {
      const LoopCase lc{KIND, 'Y', echoes, false, 0};
      std::mt19937 rng(static_cast<unsigned>(KIND * 7 + echoes));
      const std::string plain = make_text(rng, echoes ? 120000 : 400000, 0);
      const std::string coded = run(Engine::kFast, lc, 'E', plain).out;
      for (char MODE : {'E', 'D'}) {
        SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(KIND) + " " + MODE +
                     (echoes ? " echoes" : ""));
        const std::string text = cut_text(c, MODE == 'E' ? plain : coded, rng, MODE);
        const std::size_t fail_at =
            c.fail_at > 0 ? static_cast<std::size_t>(static_cast<double>(text.size()) * c.fail_at)
                          : text.size() + 1;
        // in_steps: the pipeline's stages held to steps, as a pool short of threads takes them.
        auto go = [&](int threads, bool in_steps = false) {
          auto ctx = five_key_run(KIND, MODE, echoes);
          PieceLines in(text, c.piece, fail_at);
          Outcome o;
          Collect out, console;
          NoticesInto notices(console);
          const LoopPlan plan = plan_of(in, out, &console, in.file_lines());
          o.result = threads > 1 ? parallel_loop(*ctx, plan, threads, 32 << 10, in_steps)
                                 : fast_loop(*ctx, plan, notices);
          o.out = std::move(out.data);
          o.console = std::move(console.data);
          // Where the reader stands, and what it reads next.
          o.console += "\n@" + std::to_string(in.lines().offset()) + " line " +
                       std::to_string(in.lines().line_number());
          std::string_view after;
          const IoResult next = in.next_record(after);
          o.console += next.ok()       ? " next " + std::string(after)
                       : next.at_end() ? " end"
                                       : " error";
          return o;
        };
        const Outcome one = go(1);
        for (int threads : {2, 5}) {
          SCOPED_TRACE(threads);
          expect_same(one, go(threads));
        }
        SCOPED_TRACE("in steps");
        expect_same(one, go(3, true));
      }
    }
  }
}

// Every line a tap is told, as text: its length, its end and its kept bytes.
class TapLog final : public files::LineObserver {
  struct Part final : files::LinePart {
    void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
      log += std::to_string(length) + "/" + std::to_string(static_cast<int>(end)) + " " +
             std::string(kept) + "\n";
    }
    std::string log;
  };

 public:
  explicit TapLog(bool in_parts) : in_parts_(in_parts) {}
  void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
    whole_.line(kept, end, length);
  }
  void ctrl_z() override { whole_.log += "ctrl-z\n"; }
  std::unique_ptr<files::LinePart> part() override {
    return in_parts_ ? std::make_unique<Part>() : nullptr;
  }
  void take(files::LinePart& p) override {
    auto& part = static_cast<Part&>(p);
    whole_.log += part.log;
    part.log.clear();
  }
  const std::string& log() const { return whole_.log; }

 private:
  bool in_parts_;
  Part whole_;
};

// A tap between the bytes and the line reader, as the library puts one.
class TappedLines final : public recio::RecordSource {
 public:
  TappedLines(std::string data, std::size_t piece, std::size_t fail_at, TapLog& log)
      : bytes_(std::move(data), piece, fail_at),
        tap_(bytes_, log),
        lines_(tap_, recio::LineRules::kFile) {}
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    switch (lines_.next()) {
      case recio::LineReader::Status::kOk:
        record = lines_.line();
        return IoResult::Ok();
      case recio::LineReader::Status::kEnd:
        return IoResult::End();
      case recio::LineReader::Status::kError:
        break;
    }
    return IoResult::System(lines_.error());
  }
  recio::LineReader* file_lines() { return &lines_; }
  // The lines of this source, read past the tap that watches them.
  LoopPlan plan(recio::RecordSink& out) {
    LoopPlan p = plan_of(*this, out, nullptr, &lines_);
    p.in.tap = &tap_;
    return p;
  }

 private:
  PieceSource bytes_;
  files::LineTap tap_;
  recio::LineReader lines_;
};

// The tap over a threaded run's input is told the lines it is told under one thread, in the
// same order, whether its observer takes them in parts or one by one: after the run and after
// the rest of the input is read through the reader (as a check reads on past a damaged line).
TEST_P(FastpathCutCase, ThreadsTellTheTapTheLinesOneThreadTellsIt) {
  const CutCase& c = GetParam();
  const LoopCase lc{1, 'Y', false, false, 0};
  std::mt19937 rng(11);
  const std::string plain = make_text(rng, 400000, 0);
  std::string coded = run(Engine::kFast, lc, 'E', plain).out;
  // A damaged line in the coded text, so that decoding stops inside the input.
  coded.insert(coded.find('\n', coded.size() / 3) + 1, "xx damaged\r\n");
  for (char MODE : {'E', 'D'}) {
    const std::string text = cut_text(c, MODE == 'E' ? plain : coded, rng, MODE);
    const std::size_t fail_at =
        c.fail_at > 0 ? static_cast<std::size_t>(static_cast<double>(text.size()) * c.fail_at)
                      : text.size() + 1;
    for (bool in_parts : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + " " + MODE + (in_parts ? " in parts" : " one by one"));
      auto go = [&](int threads, bool in_steps = false) {
        auto ctx = five_key_run(1, MODE, false);
        TapLog log(in_parts);
        TappedLines in(text, c.piece, fail_at, log);
        Collect out;
        NoticesInto notices(out);
        const LoopPlan plan = in.plan(out);
        const LoopResult r = threads > 1 ? parallel_loop(*ctx, plan, threads, 32 << 10, in_steps)
                                         : fast_loop(*ctx, plan, notices);
        // How far the tap has been told depends on how far ahead the input was read; once the
        // rest is read it has been told all.
        std::string_view rest;
        while (in.next_record(rest).ok()) {
        }
        return std::string(r.io.ok() ? "ok\n" : "stopped\n") + log.log();
      };
      const std::string one = go(1);
      for (int threads : {2, 5, -3}) {
        // -3: three threads, the stages held to steps.
        SCOPED_TRACE(threads);
        const std::string split = threads > 0 ? go(threads) : go(-threads, true);
        EXPECT_EQ(one.size(), split.size());
        EXPECT_TRUE(one == split);
      }
    }
  }
}

// The noise watch of a decoding that turns to noise (a coded line lost), decoded by the blocked
// loop: the same counts, the same last text block and the same line as one thread finds, with and
// without echoes, with the stages free or held to steps, from a stream that the watch was told
// some bytes of before the loop.
TEST(FastpathLoop, ThreadsTellTheNoiseWatchWhatOneThreadTellsIt) {
  // Lines of words, whose skewed spread of codes the noise test tells from noise.
  std::mt19937 rng(23);
  const char* const words[] = {"the",    "watch", "of",   "a",    "decoding",
                               "counts", "every", "line", "in",   "blocks",
                               "and",    "tells", "text", "from", "noise"};
  std::string plain;
  while (plain.size() < 300000) {
    std::string line;
    for (std::size_t n = rng() % 12; n > 0; --n) {
      line += words[rng() % std::size(words)];
      line += ' ';
    }
    plain += line.substr(0, line.size() > 0 ? line.size() - 1 : 0) + "\r\n";
  }
  const std::string before = "some 25 bytes told first\r\n";
  // The output of a run, and what its watch (when decoding) found.
  auto go = [&](char MODE, const std::string& text, bool echoes, int threads,
                bool in_steps = false) {
    auto ctx = five_key_run(1, MODE, echoes);
    NoiseWatch watch(32, 126);
    watch.add(before);
    PieceLines in(text, 997, text.size() + 1);
    Collect out, console;
    NoticesInto notices(console);
    LoopPlan plan = plan_of(in, out, &console, in.file_lines());
    if (MODE == 'D') plan.counts = &watch;
    const LoopResult r = threads > 1 ? parallel_loop(*ctx, plan, threads, 32 << 10, in_steps)
                                     : fast_loop(*ctx, plan, notices);
    EXPECT_TRUE(r.io.ok());
    if (MODE == 'E') return out.data;
    EXPECT_EQ(watch.next(), before.size() + out.data.size());
    watch.finish();
    const NoiseOnset onset = watch.onset();
    std::string got = std::string(onset.found ? "found" : "not found") + " at line " +
                      std::to_string(onset.line) + " after " + std::to_string(onset.text_lines) +
                      " text lines, text to " + std::to_string(watch.text_end()) + ", counts";
    for (std::uint64_t n : watch.counts().of) got += " " + std::to_string(n);
    return got;
  };
  std::string coded = go('E', plain, false, 1);
  const std::size_t at = coded.find('\n', coded.size() * 11 / 20) + 1;
  coded.erase(at, coded.find('\n', at) + 1 - at);
  for (bool echoes : {false, true}) {
    SCOPED_TRACE(echoes ? "echoes" : "no echoes");
    const std::string one = go('D', coded, echoes, 1);
    EXPECT_EQ(one.rfind("found at line ", 0), 0u) << one.substr(0, 80);
    for (int threads : {2, 5, -3}) {
      // -3: three threads, the stages held to steps.
      SCOPED_TRACE(threads);
      EXPECT_EQ(one, threads > 0 ? go('D', coded, echoes, threads)
                                 : go('D', coded, echoes, -threads, true));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fastpath, FastpathCutCase,
    ::testing::Values(CutCase{"mixed", true, false, false, false, false, 0, 1 << 20},
                      CutCase{"mixed odd reads", true, false, false, false, false, 0, 997},
                      CutCase{"ctrl-z", true, true, false, false, false, 0, 1 << 20},
                      CutCase{"long lines", false, false, true, false, false, 0, 3001},
                      CutCase{"no last end", true, false, false, true, false, 0, 1 << 20},
                      CutCase{"ends in cr", false, false, false, false, true, 0, 4093},
                      CutCase{"read error", true, false, false, false, false, 0.7, 1 << 20},
                      CutCase{"read error odd reads", false, false, true, false, false, 0.55,
                              1013}),
    [](const ::testing::TestParamInfo<CutCase>& i) {
      std::string n = i.param.name;
      for (char& ch : n)
        if (ch == ' ' || ch == '-') ch = '_';
      return n;
    });

TEST(FastpathLoop, OnlyKeysThatNeverResetAreSplit) {
  auto serves = [](std::int16_t KIND, std::vector<std::int32_t> keys) {
    auto ctx = std::make_unique<RunContext>();
    ctx->cfg.LOCODE = 32;
    ctx->cfg.HICODE = 126;
    ctx->cfg.NRANGE = 95;
    ctx->cfg.NRANG2 = 190;
    ctx->cfg.NSHUF = 1;
    ctx->MODE = 'E';
    ctx->cipher.KIND = KIND;
    for (std::int32_t k : keys) ctx->bank.KEYS[++ctx->bank.NSIZE] = k;
    return parallel_serves(*ctx);
  };
  EXPECT_TRUE(serves(1, {5, 6, 7}));
  EXPECT_TRUE(serves(3, {5 + 65536, 6 + 65536 * 9, -7 - 65536}));
  EXPECT_TRUE(serves(6, {5, 6, 7}));   // folds to 1
  EXPECT_TRUE(serves(0, {5, 6, 7}));   // draws as 1
  EXPECT_FALSE(serves(2, {5, 6, 7}));  // zero halves (b): RANDJ2 resets them
  EXPECT_FALSE(serves(4, {5, 6, 7}));  // folds to 2, the same
  EXPECT_TRUE(serves(2, {5 + 65536, 6 + 65536 * 9, -7 - 65536}));  // negative halves never reset
  EXPECT_TRUE(serves(4, {5 + 65536, 6 + 65536 * 9, -7}));
  EXPECT_FALSE(serves(2, {5 + 65536, 65536 * 9, 7 + 65536}));  // a zero half (a)
  EXPECT_FALSE(serves(2, {0, 6 + 65536, 7 + 65536}));          // the selector resets
  EXPECT_FALSE(serves(1, {5, 6}));
  EXPECT_FALSE(serves(1, {0, 6, 7}));     // the selector resets
  EXPECT_FALSE(serves(1, {kTop, 6, 7}));  // the selector reaches 0, then resets
  EXPECT_FALSE(serves(1, {5, -6, 7}));
  EXPECT_FALSE(serves(1, {5, 6, kTop}));
  EXPECT_FALSE(serves(3, {5, 6, 7 + 65536}));              // a zero half (b)
  EXPECT_FALSE(serves(3, {5, 32749 + 65536, 7 + 65536}));  // a half (a) equal to its modulus
  EXPECT_FALSE(
      serves(3, {5, static_cast<std::int32_t>(0x80330007u), 7 + 65536}));  // half (b) of -32717
}

TEST(FastpathLoop, ALineEndInsideARecordIsTransformedAsInOneThread) {
  // The first pass counts the draws as if no record held a code 10 or 13; one that does ends
  // its character pass early, and the engine must find out and redo the block.
  std::mt19937 rng(41);
  std::vector<std::string> lines;
  for (int i = 0; i < 40000; ++i) {
    std::string line(rng() % 81, 'a');
    for (char& ch : line) ch = static_cast<char>('a' + rng() % 26);
    if (i % 9000 == 4500 && line.size() > 10)
      line[line.size() / 2] = (i / 9000) % 2 != 0 ? '\r' : '\n';
    lines.push_back(line);
  }
  struct KindKeys {
    std::int16_t KIND;
    std::vector<std::int32_t> keys;
  };
  const KindKeys kinds[] = {{1, {11111, 22222, 33333, 44444}},
                            {2, {11111, 22222 + 65536 * 5, -33333, 44444 + 65536 * 3}},
                            {3, {11111, 22222 + 65536 * 5, 33333 + 65536, 44444 + 65536 * 3}}};
  for (const KindKeys& kk : kinds)
    for (char MODE : {'E', 'D'}) {
      std::vector<std::string> input = lines;
      if (MODE == 'D') {
        for (std::string& l : input) {
          char count[8];
          std::snprintf(count, sizeof count, "%3zu", l.size());
          l = count + l;
        }
      }
      auto go = [&](bool threads) {
        auto ctx = std::make_unique<RunContext>();
        Config& cfg = ctx->cfg;
        cfg.KIND = kk.KIND;
        cfg.TRANSP = 'Y';
        cfg.LOCODE = 32;
        cfg.HICODE = 126;
        cfg.NRANGE = 95;
        cfg.NRANG2 = 190;
        cfg.NSHUF = 3;
        for (std::int32_t k : kk.keys) ctx->bank.KEYS[++ctx->bank.NSIZE] = k;
        ctx->MODE = MODE;
        ctx->cipher.KIND = kk.KIND;
        Lines in(input);
        Collect out;
        recio::RecordSink* none = nullptr;
        cipher::NullNoticeSink quiet;
        const LoopPlan plan = plan_of(in, out, none);
        const LoopResult r = threads ? parallel_loop(*ctx, plan, 4, 32 << 10)
                                     : record_loop_reference(*ctx, plan, quiet);
        EXPECT_TRUE(r.io.ok());
        return out.data;
      };
      EXPECT_EQ(go(false), go(true)) << MODE << " kind " << kk.KIND;
    }
}

TEST(FastpathLoop, ADamagedCodedRecordEndsTheLoopAfterTheRecordsBeforeIt) {
  const LoopCase c{1, 'Y', true, false, 0};
  std::mt19937 rng(99);
  std::string coded = run(Engine::kReference, c, 'E', make_text(rng, 200000, 0)).out;
  // A count field that is no number, then one above 512, each in the middle of the file.
  for (const char* damage : {"x12", "600"}) {
    std::string input = coded;
    const std::size_t at = input.find("\r\n", input.size() / 2) + 2;
    input.replace(at, 3, damage);
    const Outcome ref = run(Engine::kReference, c, 'D', input);
    const Outcome fast = run(Engine::kFast, c, 'D', input);
    EXPECT_FALSE(ref.result.io.ok());
    expect_same(ref, fast);
    expect_same(ref, run(Engine::kThreads, c, 'D', input, 3, 4 << 10));
  }
}

}  // namespace
}  // namespace mv5::run
