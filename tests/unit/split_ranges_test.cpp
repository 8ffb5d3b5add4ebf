// The record loop over byte ranges of a regular file against one thread, byte for byte: the
// output file, the run's state after it, where the reader stands and what a line tap was told;
// on ranges small enough to put their edges at every kind of place, and the cases it must leave
// to the blocked loop untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cipher/jump.h"
#include "cipher/randj2_marks.h"
#include "files/line_tap.h"
#include "recio/units.h"
#include "recio_test_support.h"
#include "run/context.h"
#include "run/fast_loop.h"
#include "run/split/parallel.h"
#include "run/split/range_lines.h"
#include "run/split/ranges.h"
#include "run/split/state_merge.h"

namespace mv5::run {
namespace {

using recio::IoResult;
using recio::fixture::TempDir;

// A tap's observer that writes down every line it is told, and whose parts do the same, so that
// lines told twice, missed or out of order show in the log.
class LineLog final : public files::LineObserver {
  struct Part final : files::LinePart {
    void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
      log += entry(kept, end, length);
    }
    std::string log;
  };

 public:
  static std::string entry(std::string_view kept, files::LineEnd end, std::uint64_t length) {
    return std::string(kept) + "|" + std::to_string(static_cast<int>(end)) + "|" +
           std::to_string(length) + "\n";
  }
  void line(std::string_view kept, files::LineEnd end, std::uint64_t length) override {
    log += entry(kept, end, length);
  }
  void ctrl_z() override { log += "^Z\n"; }
  std::unique_ptr<files::LinePart> part() override { return std::make_unique<Part>(); }
  void take(files::LinePart& p) override {
    log += static_cast<Part&>(p).log;
    static_cast<Part&>(p).log.clear();
  }
  std::string log;
};

struct RunSetup {
  std::int16_t KIND = 1;
  char TRANSP = 'Y';
  char MODE = 'E';
  bool tap = true;
  int lines_first = 0;  // lines read by the reader before the loop (as the header is)
  const std::vector<std::int32_t>* keys = nullptr;  // none: six keys of every test
  int threads = 4;
};

struct Result {
  bool taken = true;
  LoopResult loop;
  std::string out;
  std::string log;
  std::uint64_t line_number = 0, offset = 0;
  std::unique_ptr<RunContext> ctx;
};

std::unique_ptr<RunContext> context(const RunSetup& s) {
  auto ctx = std::make_unique<RunContext>();
  Config& cfg = ctx->cfg;
  cfg.KIND = s.KIND;
  cfg.TRANSP = s.TRANSP;
  cfg.LOCODE = 32;
  cfg.HICODE = 126;
  cfg.NSHUF = 7;
  cfg.ECHOIN = 'N';
  cfg.ECHOUT = 'N';
  cfg.NRANGE = static_cast<std::int16_t>(cfg.HICODE - cfg.LOCODE + 1);
  cfg.NRANG2 = static_cast<std::int16_t>(2 * cfg.NRANGE);
  const std::vector<std::int32_t> six = {1234567891, 987654321, 555555555,
                                         2000000001, 31415926,  27182818};
  for (std::int32_t k : s.keys == nullptr ? six : *s.keys) ctx->bank.KEYS[++ctx->bank.NSIZE] = k;
  ctx->MODE = s.MODE;
  ctx->cipher.KIND = cfg.KIND;
  return ctx;
}

// One run over the file `in` into `out`: by ranges of range_bytes (then one thread for what
// they leave), or with range_bytes 0 in one thread throughout; the surveys keep their lines'
// lengths in kept_room bytes (-1: the loop's own bound).
Result run(const RunSetup& s, const TempDir& dir, const std::string& text, std::size_t range_bytes,
           std::int64_t kept_room = -1) {
  recio::fixture::write_file(dir / "in", text);
  Result r;
  r.ctx = context(s);
  LineLog log;
  recio::FileUnit in, out;
  EXPECT_TRUE(in.connect_input(dir / "in").ok());
  files::LineTap* tap = nullptr;
  if (s.tap) {
    in.read_through([&](recio::ByteSource& b) {
      auto made = std::make_unique<files::LineTap>(b, log);
      tap = made.get();
      return made;
    });
  }
  EXPECT_TRUE(out.connect_output(dir / "out").ok());
  for (int i = 0; i < s.lines_first; ++i) {
    std::string_view line;
    EXPECT_TRUE(in.next_record(line).ok());
  }
  NoNotices none;
  LoopPlan plan = plan_of(in, out, nullptr, in.file_lines());
  plan.in.file = in.input_bytes();
  plan.in.tap = tap;
  plan.out.buffer = out.output_buffer();
  plan.out.placed = out.placed();
  if (range_bytes != 0) {
    EXPECT_TRUE(parallel_serves(*r.ctx));
    const FileRange range = file_range(plan.in);
    RangeOutcome o;
    if (range.why_not == nullptr) {
      o = range_loop(*r.ctx, plan, range, s.threads, range_bytes, kept_room);
    }
    r.taken = o.taken;
    r.loop = o.result;
    if (o.taken && o.result.io.ok()) r.loop = fast_loop(*r.ctx, plan, none);
  } else {
    r.loop = fast_loop(*r.ctx, plan, none);
  }
  r.line_number = in.line_number();
  r.offset = in.offset();
  EXPECT_TRUE(out.finish().ok());
  EXPECT_TRUE(in.finish().ok());
  r.out = recio::fixture::read_file(dir / "out");
  r.log = log.log;
  return r;
}

void expect_same(const Result& a, const Result& b) {
  EXPECT_EQ(a.loop.io.status, b.loop.io.status);
  EXPECT_EQ(a.loop.io.number, b.loop.io.number);
  EXPECT_EQ(a.loop.on_output, b.loop.on_output);
  ASSERT_EQ(a.out.size(), b.out.size());
  ASSERT_TRUE(a.out == b.out) << "first difference at byte "
                              << std::mismatch(a.out.begin(), a.out.end(), b.out.begin()).first -
                                     a.out.begin();
  EXPECT_TRUE(a.log == b.log) << "the tap was told other lines";
  EXPECT_EQ(a.line_number, b.line_number);
  EXPECT_EQ(a.offset, b.offset);
  const RunContext& x = *a.ctx;
  const RunContext& y = *b.ctx;
  for (int p = 1; p <= x.bank.NSIZE; ++p) EXPECT_EQ(x.bank.KEYS[p], y.bank.KEYS[p]) << p;
  EXPECT_EQ(x.cipher.KIND, y.cipher.KIND);
  EXPECT_EQ(x.cipher.R, y.cipher.R);
  EXPECT_EQ(x.cipher.trans.R, y.cipher.trans.R);
  EXPECT_EQ(x.cipher.trans.SHCNT, y.cipher.trans.SHCNT);
  EXPECT_EQ(x.cipher.trans.SHLEN, y.cipher.trans.SHLEN);
  for (int i = 1; i <= kLineSize; ++i) {
    ASSERT_EQ(x.cipher.trans.POSTAB[i], y.cipher.trans.POSTAB[i]) << i;
  }
}

// Lines of 0 to 80 characters (some of 1, some longer than 80), with every line end and runs of
// lines of one length; `long_every` puts a line of more than 4 KiB among them now and then.
std::string make_text(unsigned seed, std::size_t bytes, int long_every = 0) {
  std::mt19937 rng(seed);
  std::string text;
  const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  int run_left = 0, run_length = 0;
  for (std::size_t rec = 0; text.size() < bytes; ++rec) {
    int length = static_cast<int>(rng() % 81);
    if (run_left > 0) {
      length = run_length;
      --run_left;
    } else if (rng() % 30 == 0) {
      run_left = static_cast<int>(rng() % 400);  // one length across several ranges
      run_length = length = 2 + static_cast<int>(rng() % 60);
    } else if (rng() % 20 == 0) {
      length = static_cast<int>(rng() % 2);
    } else if (long_every != 0 && rec % static_cast<std::size_t>(long_every) == 0) {
      length = 4096 + static_cast<int>(rng() % 9000);
    }
    std::string line(static_cast<std::size_t>(length), 'x');
    for (char& c : line) c = static_cast<char>(rng() % 5 == 0 ? ' ' : 'a' + rng() % 26);
    if (!line.empty()) line.back() = 'z';
    // A line feed after a lone carriage return would make it CR LF: not at the start of a line.
    const char* end = ends[rng() % 5];
    if (line.empty() && !text.empty() && text.back() == '\r' && end[0] == '\n') end = "\r\n";
    text += line;
    text += end;
  }
  return text;
}

struct Case {
  const char* name;
  RunSetup setup;
  std::string text;
  std::size_t range_bytes;
};

TEST(FastpathRanges, WriteWhatOneThreadWrites) {
  const std::string mixed = make_text(1, 600 << 10);
  const std::string with_long = make_text(2, 600 << 10, 97);
  // The last line without a line end, or ending in a carriage return that a line feed might
  // still follow: both are left to the loop in one thread.
  const std::string unended = make_text(3, 200 << 10) + "last line";
  const std::string cr_last = make_text(4, 200 << 10) + "last line\r";
  std::string one_length;  // no change of length in most ranges
  for (int i = 0; i < 20000; ++i) one_length += "same length line\r\n";
  // Kind 2's keys on RANDJ2's long cycle, jumped along it across ranges of many uses: two marks,
  // a key just past a mark, one 40 uses before a mark, one on a cycle of two seeds (it meets no
  // mark), and one of the six keys (off the cycle all the way).
  using cipher::randj2_cycle::kMarks;
  auto mark = [](std::size_t i) { return static_cast<std::int32_t>(kMarks[i].seed); };
  const std::vector<std::int32_t> on_cycle = {
      1234567891,
      mark(0),
      mark(800),
      cipher::randj2_after(mark(5), 9),
      cipher::randj2_after(mark(1), kMarks[2].place - kMarks[1].place - 40),
      0x1b2760f7,
      987654321};
  std::vector<Case> cases = {
      {"kind 1", {1, 'Y', 'E'}, mixed, 4096},
      {"kind 2", {2, 'Y', 'E'}, mixed, 4096},
      {"kind 3", {3, 'Y', 'E'}, mixed, 4096},
      {"no transposition", {1, 'N', 'E'}, mixed, 7777},
      {"kind folded", {5, 'N', 'E'}, mixed, 5000},
      {"lines over 4 KiB", {3, 'Y', 'E'}, with_long, 3000},
      {"no line end at the end", {1, 'Y', 'E'}, unended, 4096},
      {"carriage return at the end", {2, 'Y', 'E'}, cr_last, 4096},
      {"one length throughout", {1, 'Y', 'E'}, one_length, 2048},
      {"without a tap", {1, 'Y', 'E', false}, mixed, 4096},
      {"lines read first", {3, 'Y', 'E', true, 3}, mixed, 4096},
      {"large ranges", {1, 'Y', 'E'}, mixed, 200 << 10},
      {"kind 2 on the long cycle", {2, 'Y', 'E', true, 0, &on_cycle}, mixed, 60 << 10},
      // Two threads transform the segments in two runs, each segment's bank from the one before.
      {"two threads, kind 1", {1, 'Y', 'E', true, 0, nullptr, 2}, mixed, 4096},
      {"two threads, kind 3", {3, 'Y', 'E', true, 0, nullptr, 2}, with_long, 3000},
      {"two threads, kind 2", {2, 'Y', 'E', true, 0, nullptr, 2}, mixed, 4096},
      {"two threads, one length", {1, 'Y', 'E', true, 0, nullptr, 2}, one_length, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Result one = run(c.setup, dir, c.text, 0);
    const Result ranges = run(c.setup, dir, c.text, c.range_bytes);
    EXPECT_TRUE(ranges.taken);
    expect_same(one, ranges);
    // And back: the coded file decoded by ranges as in one thread.
    RunSetup back = c.setup;
    back.MODE = 'D';
    const Result one_back = run(back, dir, one.out, 0);
    const Result ranges_back = run(back, dir, one.out, c.range_bytes);
    EXPECT_TRUE(ranges_back.taken);
    expect_same(one_back, ranges_back);
  }
}

TEST(FastpathRanges, WriteWhatOneThreadWritesWithTheLengthsKeptOrCutAgain) {
  // No room: every segment cuts its lines again; a little: the ranges that found room read by
  // their lengths, the others cut again, and a segment across both kinds of range cuts; room
  // for all: every segment reads by the lengths, across the edges of its ranges.
  const std::string mixed = make_text(6, 300 << 10);
  const std::string with_long = make_text(7, 300 << 10, 61);
  std::string one_length;  // segments over many ranges
  for (int i = 0; i < 9000; ++i) one_length += "same length line\n";
  struct Room {
    const char* name;
    std::int64_t bytes;
  };
  const Room rooms[] = {{"none", 0}, {"some", 3000}, {"all", -1}};
  struct Text {
    const char* name;
    const std::string& text;
    std::size_t range_bytes;
  };
  const Text texts[] = {{"mixed", mixed, 4096},
                        {"lines over 4 KiB", with_long, 3000},
                        {"one length throughout", one_length, 2048}};
  for (const Text& t : texts) {
    for (const Room& room : rooms) {
      SCOPED_TRACE(std::string(t.name) + ", room for the lengths: " + room.name);
      TempDir dir;
      const RunSetup setup{1, 'Y', 'E'};
      const Result one = run(setup, dir, t.text, 0);
      const Result ranges = run(setup, dir, t.text, t.range_bytes, room.bytes);
      EXPECT_TRUE(ranges.taken);
      expect_same(one, ranges);
      RunSetup back = setup;
      back.MODE = 'D';
      const Result one_back = run(back, dir, one.out, 0);
      const Result ranges_back = run(back, dir, one.out, t.range_bytes, room.bytes);
      EXPECT_TRUE(ranges_back.taken);
      expect_same(one_back, ranges_back);
    }
  }
}

// The lines of a file as RangeLines cuts them, each with its place.
struct CutLine {
  std::string kept;
  std::uint64_t length = 0;
  recio::LineEnd end = recio::LineEnd::kLf;
  std::uint64_t start = 0;
};

std::vector<CutLine> cut(const recio::FdSource& file, std::uint64_t to, LineLengths& lengths,
                         std::atomic<std::int64_t>& room) {
  Buffers buffers(64);
  RangeLines lines(file, 0, to, buffers);
  std::vector<CutLine> out;
  while (lines.next()) {
    out.push_back({std::string(lines.line()), lines.length(), lines.end(), lines.start()});
    EXPECT_TRUE(lengths.add({lines.length(), lines.end()}, room));
  }
  EXPECT_EQ(lines.error(), 0);
  return out;
}

TEST(FastpathRanges, KeptLengthsReadTheLinesAsTheCutFoundThem) {
  // Every line end, empty lines, a line of 16383 bytes and longer ones (beside the two bytes),
  // lines longer than what is kept, read in windows of every size from one byte on.
  std::string text = "a\r\nbb\n\r\rccc\r\n\n\n" + std::string(16383, 'x') + "\r" +
                     std::string(16382, 'y') + "\n" + std::string(20000, 'z') + "\r\n";
  text += make_text(8, 20000);
  TempDir dir;
  recio::fixture::write_file(dir / "in", text);
  recio::FileUnit in;
  ASSERT_TRUE(in.connect_input(dir / "in").ok());
  const recio::FdSource& file = *in.input_bytes();
  std::atomic<std::int64_t> room{1 << 20};
  LineLengths lengths;
  const std::vector<CutLine> want = cut(file, text.size(), lengths, room);
  ASSERT_EQ(lengths.size(), want.size());
  for (std::size_t piece : {1, 2, 3, 7, 64, 4099, 1 << 17}) {
    // From the first line, and from lines inside, the lengths taken in two runs.
    for (std::size_t first : {std::size_t{0}, std::size_t{3}, std::size_t{7}, want.size() / 2}) {
      const std::size_t split = std::min(want.size(), first + 5);
      std::vector<KeptLines::Run> runs = {{&lengths, first, split}, {&lengths, split, want.size()}};
      Buffers buffers(piece);
      KeptLines lines(file, want[first].start, text.size(), runs, buffers);
      std::size_t n = first;
      while (lines.next()) {
        ASSERT_LT(n, want.size());
        ASSERT_EQ(lines.line(), want[n].kept) << "piece " << piece << ", line " << n;
        ++n;
      }
      EXPECT_EQ(lines.error(), 0) << "piece " << piece << ", from line " << first;
      EXPECT_EQ(n, want.size());
    }
  }
}

TEST(FastpathRanges, KeptLengthsTellAFileThatChangedSinceTheSurvey) {
  const std::string text = "one\r\ntwo\nthree\r\nfour\n";
  struct Change {
    const char* name;
    std::string now;
    int error;
  };
  const Change changes[] = {
      {"the same bytes", text, 0},
      {"other bytes, every line end at its place", "ONE\r\nTWO\nTHREE\r\nFOUR\n", 0},
      {"a line end of another kind", "one\r\ntwo\rthree\r\nfour\n", EIO},
      {"a line longer", "one!\r\ntwo\nthree\r\nfour\n", EIO},
      {"the file shorter", "one\r\ntwo\nthr", EIO},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    recio::fixture::write_file(dir / "in", text);
    recio::FileUnit in;
    ASSERT_TRUE(in.connect_input(dir / "in").ok());
    std::atomic<std::int64_t> room{1 << 20};
    LineLengths lengths;
    (void)cut(*in.input_bytes(), text.size(), lengths, room);
    recio::fixture::write_file(dir / "in", c.now);  // the same file, its bytes written again
    Buffers buffers(5);
    KeptLines lines(*in.input_bytes(), 0, text.size(), {{&lengths, 0, lengths.size()}}, buffers);
    std::size_t n = 0;
    while (lines.next()) ++n;
    EXPECT_EQ(lines.error(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(n, 4u);
    }
  }
}

TEST(FastpathRanges, KeptLengthsGiveTheirRoomBackWhenItRunsOut) {
  std::atomic<std::int64_t> room{200};
  LineLengths a, b;
  EXPECT_TRUE(a.add({5, recio::LineEnd::kLf}, room));  // 64 lines' room taken: 128 bytes
  EXPECT_FALSE(b.add({5, recio::LineEnd::kLf}, room));
  EXPECT_FALSE(b.kept());
  EXPECT_TRUE(a.kept());
  EXPECT_EQ(room.load(), 72);
  for (int i = 1; i < 64; ++i) EXPECT_TRUE(a.add({5, recio::LineEnd::kCrLf}, room));
  EXPECT_FALSE(a.add({5, recio::LineEnd::kCr}, room));  // 64 more do not fit
  EXPECT_FALSE(a.kept());
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(room.load(), 200);
}

TEST(FastpathRanges, LeavesToTheBlockedLoopWhatItCannotTellExactly) {
  const std::string text = make_text(5, 300 << 10);
  struct Refusal {
    const char* name;
    char MODE;
    std::string text;
  };
  const std::vector<Refusal> refusals = {
      {"a Ctrl-Z at a line start", 'E', text.substr(0, 150000) + "\r\n\x1Arest\r\n" + text},
      {"a damaged coded line", 'D', std::string(" 5 abcde\r\n", 10) + "999x\r\n"},
      {"no line end at all", 'E', std::string(100000, 'a')},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    RunSetup s;
    s.MODE = r.MODE;
    std::string input = r.text;
    if (r.MODE == 'D') {
      // A coded file that decodes cleanly up to its damaged last line.
      const Result coded = run(RunSetup{}, dir, text, 0);
      input = coded.out + r.text;
    }
    const Result ranges = run(s, dir, input, 4096);
    EXPECT_FALSE(ranges.taken);
    EXPECT_EQ(ranges.out, "");
    EXPECT_EQ(ranges.log, "");
    EXPECT_EQ(ranges.line_number, 0u);
    const std::unique_ptr<RunContext> fresh = context(s);
    EXPECT_EQ(ranges.ctx->bank.KEYS[1], fresh->bank.KEYS[1]);
    EXPECT_EQ(ranges.ctx->cipher.trans.SHLEN, fresh->cipher.trans.SHLEN);
  }
}

}  // namespace
}  // namespace mv5::run
