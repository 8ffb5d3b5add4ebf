// The start of the record run: the generator kind seeded, the hash count worked out and judged
// against the header, the same for both front ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "files/coded_file.h"
#include "format.h"
#include "run/context.h"
#include "run/start.h"

namespace mv5::run {
namespace {

// Fills the bank from slot 1, since NSIZE is raised before it serves as the index; this relies on
// NSIZE being zero in a new context, and the caller must pass no more than kMaxKeys keys.
std::unique_ptr<RunContext> context(char HEADER, char HASHCK, char MODE,
                                    const std::vector<std::int32_t>& keys) {
  auto ctx = std::make_unique<RunContext>();
  // Set in cfg alone, so the later check on cipher.KIND shows that start_run carried it across.
  ctx->cfg.KIND = 3;
  ctx->cfg.HEADER = HEADER;
  ctx->cfg.HASHCK = HASHCK;
  ctx->MODE = MODE;
  for (std::int32_t k : keys) ctx->bank.KEYS[++ctx->bank.NSIZE] = k;
  return ctx;
}

TEST(RunStart, SeedsKindAndJudgesTheHashCountByDirectionAndSettings) {
  struct Case {
    char HEADER, HASHCK, MODE;
    std::vector<std::int32_t> keys;
    std::int32_t NHASH;
    bool writes, reads, fits;
  };
  // With HASHCK 'Y' the expected count is the signed sum of the keys: 11+22+33+44 = 110, and
  // -500+1+1 = -498. A header is written for 'E' and read for 'D', and only when HEADER is 'Y'.
  // The fit matters only when writing: -48 passes, -498 does not.
  const Case cases[] = {
      {'Y', 'Y', 'E', {11, 22, 33, 44}, 110, true, false, true},
      {'Y', 'Y', 'D', {11, 22, 33, 44}, 110, false, true, true},
      {'Y', 'N', 'E', {11, 22, 33, 44}, 0, true, false, true},  // the header carries 0
      {'N', 'Y', 'E', {11, 22, 33, 44}, 110, false, false, true},
      {'N', 'Y', 'D', {11, 22, 33, 44}, 110, false, false, true},
      {'y', 'y', 'D', {11, 22, 33, 44}, 0, false, false, true},  // only upper case is on
      {'Y', 'Y', 'E', {-50, 1, 1}, -48, true, false, true},
      {'Y', 'Y', 'E', {-500, 1, 1}, -498, true, false, false},
      {'N', 'Y', 'E', {-500, 1, 1}, -498, false, false, true},  // no header to hold it
      {'Y', 'Y', 'D', {-500, 1, 1}, -498, false, true, true},   // read, never written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.HEADER << c.HASHCK << c.MODE << " keys " << c.keys.size()
                                    << " first " << c.keys[0]);
    auto ctx = context(c.HEADER, c.HASHCK, c.MODE, c.keys);
    ctx->NHASH = 77;  // whatever was there before is replaced
    // Copies the whole array, slot 0 and the unfilled tail included, so a change to any slot shows
    // up.
    const std::vector<std::int32_t> before(ctx->bank.KEYS, ctx->bank.KEYS + kMaxKeys + 1);
    const RunStart s = start_run(*ctx);
    EXPECT_EQ(ctx->cipher.KIND, 3);
    EXPECT_EQ(s.NHASH, c.NHASH);
    EXPECT_EQ(ctx->NHASH, c.NHASH);
    EXPECT_EQ(s.writes_header, c.writes);
    EXPECT_EQ(s.reads_header, c.reads);
    EXPECT_EQ(s.hash_fits, c.fits);
    EXPECT_EQ(std::vector<std::int32_t>(ctx->bank.KEYS, ctx->bank.KEYS + kMaxKeys + 1), before)
        << "the start draws nothing";
  }
}

TEST(RunStart, VerdictHoldsTheHeaderToTheHashCountOnlyWhenChecked) {
  char VERIN[21];
  // Copies exactly 21 bytes with no terminator, so VERSION must hold at least that many.
  std::memcpy(VERIN, VERSION.data(), 21);
  char other[21];
  std::memcpy(other, VERSION.data(), 21);
  // Only the last byte differs, which catches a comparison that stops short.
  other[20] = '?';
  for (char HASHCK : {'Y', 'N'}) {
    auto ctx = context('Y', HASHCK, 'D', {11, 22, 33, 44});
    const RunStart s = start_run(*ctx);
    EXPECT_EQ(s.verdict(VERIN, s.NHASH), files::HeaderVerdict::kOk) << HASHCK;
    // With 'Y' the start holds 110, so 109 is refused; with 'N' it holds 0, and 109 still passes
    // because the count is ignored.
    EXPECT_EQ(s.verdict(VERIN, 109),
              HASHCK == 'Y' ? files::HeaderVerdict::kOtherHash : files::HeaderVerdict::kOk)
        << HASHCK;
    // The count matches here, so the version alone decides, whatever HASHCK says.
    EXPECT_EQ(s.verdict(other, s.NHASH), files::HeaderVerdict::kOtherVersion) << HASHCK;
  }
}

}  // namespace
}  // namespace mv5::run
