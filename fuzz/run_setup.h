// Run contexts for the fuzz targets: a configuration and a key bank set up in memory, as the
// configuration and key steps would leave them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "run/config.h"
#include "run/context.h"
#include "run/keys.h"

namespace mv5fuzz {

// Counts the keystream's notices and drops them.
class CountingNotices final : public mv5::cipher::NoticeSink {
 public:
  void notice(mv5::cipher::Notice, std::int16_t, std::int16_t) override { ++count; }
  long count = 0;
};

// A fresh run context in direction MODE under cfg (the range derived here) and keys; the hash
// count is worked out when cfg.HASHCK is 'Y', as the key step does.
inline std::unique_ptr<mv5::run::RunContext> make_context(const mv5::run::Config& cfg, char MODE,
                                                          const std::int32_t* keys, int nkeys) {
  auto ctx = std::make_unique<mv5::run::RunContext>();
  ctx->cfg = cfg;
  mv5::run::derive_range(ctx->cfg);
  ctx->MODE = MODE;
  ctx->bank.NSIZE = static_cast<std::int16_t>(nkeys);
  for (int i = 0; i < nkeys; ++i) ctx->bank.KEYS[i + 1] = keys[i];
  if (ctx->cfg.HASHCK == 'Y') ctx->NHASH = mv5::run::hash_count(ctx->bank);
  ctx->cipher.KIND = ctx->cfg.KIND;
  return ctx;
}

}  // namespace mv5fuzz
