// Run contexts for the fuzz targets: a configuration and a key bank set up in memory, as the
// configuration and key steps would leave them.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "files/config.h"
#include "files/keys.h"
#include "memory.h"
#include "run/context.h"
#include "run/records.h"
#include "run/reference_loop.h"
#include "run/start.h"

namespace mv5fuzz {

// Counts the keystream's notices and drops them.
class CountingNotices final : public mv5::cipher::NoticeSink {
 public:
  void notice(mv5::cipher::Notice, std::int16_t, std::int16_t) override { ++count; }
  long count = 0;
};

// A fresh run context in direction MODE under cfg (the range derived here) and keys, started as
// the front ends start a run (KIND seeded, the hash count worked out when cfg.HASHCK is 'Y').
inline std::unique_ptr<mv5::run::RunContext> make_context(const mv5::files::Config& cfg, char MODE,
                                                          const std::int32_t* keys, int nkeys) {
  auto ctx = std::make_unique<mv5::run::RunContext>();
  ctx->cfg = cfg;
  mv5::files::derive_range(ctx->cfg);
  ctx->MODE = MODE;
  ctx->bank.NSIZE = static_cast<std::int16_t>(nkeys);
  for (int i = 0; i < nkeys; ++i) ctx->bank.KEYS[i + 1] = keys[i];
  (void)mv5::run::start_run(*ctx);
  return ctx;
}

// Keeps every notice, in order.
class NoticeLog final : public mv5::cipher::NoticeSink {
 public:
  void notice(mv5::cipher::Notice n, std::int16_t JTEMP, std::int16_t JSIZE) override {
    seen.emplace_back(static_cast<int>(n), JTEMP, JSIZE);
  }
  std::vector<std::tuple<int, int, int>> seen;
};

// The first difference between the keystream and transposition states of two run contexts left
// by a record loop ("" when there is none): with the same state, any further record would come
// out the same. (The record buffer and NCHAR are only the last record's; nothing reads them.)
inline std::string state_difference(const mv5::run::RunContext& a, const mv5::run::RunContext& b) {
  if (a.bank.NSIZE != b.bank.NSIZE) return "NSIZE";
  for (int i = 1; i <= a.bank.NSIZE; ++i) {
    if (a.bank.KEYS[i] != b.bank.KEYS[i]) {
      return "KEYS(" + std::to_string(i) + ") " + std::to_string(a.bank.KEYS[i]) + " against " +
             std::to_string(b.bank.KEYS[i]);
    }
  }
  if (a.cipher.KIND != b.cipher.KIND) return "KIND";
  if (a.cipher.R != b.cipher.R) {
    return "R " + std::to_string(a.cipher.R) + " against " + std::to_string(b.cipher.R);
  }
  for (int i = 1; i <= mv5::kLineSize; ++i) {
    if (a.cipher.trans.POSTAB[i] != b.cipher.trans.POSTAB[i])
      return "POSTAB(" + std::to_string(i) + ")";
  }
  if (a.cipher.trans.SHCNT != b.cipher.trans.SHCNT) return "SHCNT";
  if (a.cipher.trans.SHLEN != b.cipher.trans.SHLEN) return "SHLEN";
  if (a.cipher.trans.R != b.cipher.trans.R) {
    return "SHUFFL's R " + std::to_string(a.cipher.trans.R) + " against " +
           std::to_string(b.cipher.trans.R);
  }
  return "";
}

inline bool same_state(const mv5::run::RunContext& a, const mv5::run::RunContext& b) {
  const std::string d = state_difference(a, b);
  if (!d.empty()) std::fprintf(stderr, "states differ: %s\n", d.c_str());
  return d.empty();
}

// On stderr, the first record where two runs part, to make a finding readable.
inline void show_difference(const char* what, const std::vector<std::string>& got,
                            const std::vector<std::string>& want) {
  if (got == want) return;
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  std::fprintf(stderr, "%s differ from the reference at %zu of %zu/%zu:\n", what, i, got.size(),
               want.size());
  for (const auto* side : {&got, &want}) {
    std::fprintf(stderr, " ");
    if (i < side->size()) {
      for (unsigned char c : (*side)[i]) std::fprintf(stderr, " %02x", c);
    } else {
      std::fprintf(stderr, " (none)");
    }
    std::fprintf(stderr, "\n");
  }
}

// The record loop over `bytes` (less its first `skip` lines, a header already dealt with),
// held to the reference loop run from the same state: the same result, records, echoes, notices
// and state after it, byte for byte. With threads above 1 and no input size, the loop may take
// its parallel path, which otherwise only serves inputs of a megabyte or more.
inline mv5::run::LoopResult checked_loop(mv5::run::RunContext& ctx, const std::string& bytes,
                                         int skip, MemoryRecords& out, MemoryRecords* echo,
                                         int threads) {
  MV5_FUZZ_CHECK(out.records.empty() && (echo == nullptr || echo->records.empty()));
  auto ref = std::make_unique<mv5::run::RunContext>(ctx);
  MemoryLines in(bytes), ref_in(bytes);
  for (int i = 0; i < skip; ++i) {
    std::string_view line;
    (void)in.next_record(line);
    (void)ref_in.next_record(line);
  }
  NoticeLog notices, ref_notices;
  MemoryRecords ref_out, ref_echo;
  mv5::run::LoopOptions options;
  options.threads = threads;
  const mv5::run::LoopResult r =
      mv5::run::record_loop(ctx, mv5::run::plan_of(in, out, echo), notices, options);
  const mv5::run::LoopResult rr = mv5::run::record_loop_reference(
      *ref, mv5::run::plan_of(ref_in, ref_out, echo != nullptr ? &ref_echo : nullptr), ref_notices);
  MV5_FUZZ_CHECK(r.io.status == rr.io.status && r.io.number == rr.io.number &&
                 r.io.category == rr.io.category && r.on_output == rr.on_output);
  show_difference("records", out.records, ref_out.records);
  MV5_FUZZ_CHECK(out.records == ref_out.records);
  if (echo != nullptr) {
    show_difference("echoes", echo->records, ref_echo.records);
    MV5_FUZZ_CHECK(echo->records == ref_echo.records);
  }
  MV5_FUZZ_CHECK(notices.seen == ref_notices.seen);
  MV5_FUZZ_CHECK(in.lines().line_number() == ref_in.lines().line_number());
  MV5_FUZZ_CHECK(same_state(ctx, *ref));
  return r;
}

}  // namespace mv5fuzz
