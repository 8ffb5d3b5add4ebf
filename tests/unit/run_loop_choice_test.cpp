// The loop the table picks from what a run is handed: the range loop only for a regular file's
// lines into an output that takes pieces at their places, the blocked loop for the other split
// runs, one thread where threads do not pay or the keystream cannot be split; a run told its
// progress or not is handed the same plan and takes the same loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/line_tap.h"
#include "recio/units.h"
#include "recio_test_support.h"
#include "run/context.h"
#include "run/records.h"

namespace mv5::run {
namespace {

using recio::IoResult;
using recio::fixture::TempDir;

// Accepts whatever it is given and keeps nothing, which is enough because the test asks only for
// the choice and runs no loop. It has both sink interfaces, so one object can serve as the record
// output and as the target for placed pieces.
class Nowhere final : public recio::RecordSink, public recio::PlacedSink {
 public:
  [[nodiscard]] IoResult put_record(std::string_view) override { return IoResult::Ok(); }
  [[nodiscard]] bool begin_placed(std::uint64_t& at) override {
    at = 0;
    return true;
  }
  [[nodiscard]] IoResult put_placed(std::string_view, std::uint64_t) override {
    return IoResult::Ok();
  }
  [[nodiscard]] IoResult end_placed(std::uint64_t) override { return IoResult::Ok(); }
};

// A tap's observer that takes its lines in parts, or one by one.
class Observer final : public files::LineObserver {
  // Empty on purpose: what the cases vary is whether a part is handed out, not what it records.
  struct Part final : files::LinePart {
    void line(std::string_view, files::LineEnd, std::uint64_t) override {}
  };

 public:
  explicit Observer(bool parts) : parts_(parts) {}
  void line(std::string_view, files::LineEnd, std::uint64_t) override {}
  void ctrl_z() override {}
  // A null part tells the caller that this observer takes its lines one by one. Both arms of the
  // conditional become a pointer to Part, which then converts to the base type on return.
  std::unique_ptr<files::LinePart> part() override {
    return parts_ ? std::make_unique<Part>() : nullptr;
  }

 private:
  bool parts_;
};

// The defaults describe a run that gets the range loop, so a case names only what it changes.
// Designated initializers must follow the order of declaration here, so moving a field can break
// the case list. The fields loop and why have no default text and must be given in each case.
struct ChoiceCase {
  const char* name;
  int threads = 4, cores = 12;
  // In bytes: 64 << 20 is 67108864, or 64 MiB.
  std::int64_t size = 64 << 20;
  std::int16_t KIND = 1;
  int keys = 5;
  bool lines = true, file = true, placed = true, echo = false;
  int tap = 0;  // 0 none, 1 in parts, 2 one by one
  const char* loop;
  const char* why;
};

class LoopChoiceCase : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LoopChoiceCase, TheTablePicksTheLoopAndSaysWhy) {
  const ChoiceCase& c = GetParam();
  RunContext ctx;
  Config& cfg = ctx.cfg;
  cfg.KIND = c.KIND;
  cfg.TRANSP = 'Y';
  cfg.LOCODE = 32;
  cfg.HICODE = 126;
  cfg.NSHUF = 7;
  // These two follow from the codes above: 126 - 32 + 1 = 95, and twice that is 190.
  cfg.NRANGE = 95;
  cfg.NRANG2 = 190;
  // Echoing is switched on in every case, so the echoes case differs only by the console handed to
  // the plan.
  cfg.ECHOIN = cfg.ECHOUT = 'Y';
  for (std::int32_t k : {1234567891, 987654321, 555555555, 2000000001, 31415926}) {
    // The increment comes first, so keys start at index 1. With keys = 2 the first two values are
    // stored and the other three skipped; a count above 5 would still store five.
    if (ctx.bank.NSIZE < c.keys) ctx.bank.KEYS[++ctx.bank.NSIZE] = k;
  }
  ctx.MODE = 'E';
  ctx.cipher.KIND = cfg.KIND;
  TempDir dir;
  // Ten bytes are enough, since the size the choice weighs is passed separately as c.size.
  recio::fixture::write_file(dir / "in", "ONE\r\nTWO\r\n");
  recio::FileUnit in;
  ASSERT_TRUE(in.connect_input(dir / "in").ok());
  Observer observer(c.tap == 1);
  files::LineTap* tap = nullptr;
  if (c.tap != 0) {
    in.read_through([&](recio::ByteSource& b) {
      auto made = std::make_unique<files::LineTap>(b, observer);
      // The raw pointer is taken before ownership leaves with the return, because the plan needs
      // it later.
      tap = made.get();
      return made;
    });
  }
  Nowhere out, console;
  LoopPlan plan =
      plan_of(in, out, c.echo ? &console : nullptr, c.lines ? in.file_lines() : nullptr);
  // Set by hand after plan_of, so that each case controls file, tap and placed output
  // independently of what the real objects offer. Null means the run lacks that ability.
  plan.in.file = c.file ? in.input_bytes() : nullptr;
  plan.in.tap = tap;
  plan.out.placed = c.placed ? &out : nullptr;
  // Threads, cores and size are arguments, so a case can describe a machine and an input other
  // than the real ones.
  const LoopChoice got = choose_loop(ctx, plan, c.threads, c.cores, c.size);
  // Compares the text, not the pointers.
  EXPECT_STREQ(got.loop, c.loop);
  EXPECT_STREQ(got.why, c.why);
}

constexpr const char* kPlaced = "a regular file into an output that takes records at their places";

// Each blocked case changes one default, so its reason can come only from that field. The 12 MiB
// case uses 12582911 bytes, one below the bound, and pairs with kind_2_on_two_cores, which has the
// same threads, cores and kind at 64 MiB and gets ranges. Names become test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Run, LoopChoiceCase,
    ::testing::Values(ChoiceCase{.name = "ranges", .loop = "ranges", .why = kPlaced},
                      ChoiceCase{.name = "ranges_past_a_tap_in_parts",
                                 .tap = 1,
                                 .loop = "ranges",
                                 .why = kPlaced},
                      ChoiceCase{.name = "one_thread_asked",
                                 .threads = 1,
                                 .loop = "one thread",
                                 .why = "one thread asked for or usable"},
                      ChoiceCase{.name = "small_input",
                                 .size = 1 << 20,
                                 .loop = "one thread",
                                 .why = "the threads would not pay for this input on these cores"},
                      ChoiceCase{.name = "kind_2_on_two_cores",
                                 .threads = 2,
                                 .cores = 2,
                                 .KIND = 2,
                                 .loop = "ranges",
                                 .why = kPlaced},
                      ChoiceCase{.name = "two_cores_below_12_MiB",
                                 .threads = 2,
                                 .cores = 2,
                                 .size = (12 << 20) - 1,
                                 .KIND = 2,
                                 .loop = "one thread",
                                 .why = "the threads would not pay for this input on these cores"},
                      ChoiceCase{.name = "two_keys",
                                 .keys = 2,
                                 .loop = "one thread",
                                 .why = "the settings or keys need the keystream drawn in order"},
                      ChoiceCase{.name = "echoes",
                                 .echo = true,
                                 .loop = "blocked",
                                 .why = "echoes, which go out record by record"},
                      ChoiceCase{.name = "records_one_by_one",
                                 .lines = false,
                                 .loop = "blocked",
                                 .why = "records that are not a file's lines"},
                      ChoiceCase{.name = "a_stream",
                                 .file = false,
                                 .loop = "blocked",
                                 .why = "not a regular file read whole"},
                      ChoiceCase{.name = "a_tap_one_by_one",
                                 .tap = 2,
                                 .loop = "blocked",
                                 .why = "a line tap that takes its lines one by one"},
                      ChoiceCase{.name = "output_in_order",
                                 .placed = false,
                                 .loop = "blocked",
                                 .why = "an output that takes records in order only"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace mv5::run
