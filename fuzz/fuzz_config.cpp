// CONFIG.MV5 from arbitrary bytes: the ten lines are read and echoed as the configuration step
// does; a configuration that config_problems() lets through must be one the record cipher can
// work with, and every echo must be one console record of the field and its 72-column remark.
#include <cstdint>
#include <cstring>
#include <string>

#include "files/config.h"
#include "memory.h"
#include "run/context.h"

using mv5::recio::IoResult;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mv5fuzz::MemoryLines in(std::string(reinterpret_cast<const char*>(data), size));
  mv5fuzz::MemoryRecords echo;
  mv5::files::Config cfg;
  char REMARK[72];
  std::memset(REMARK, ' ', sizeof REMARK);
  int read = 0;
  for (int n = 1; n <= mv5::files::kConfigLines; ++n) {
    IoResult r = mv5::files::read_config_line(n, in, cfg, REMARK);
    if (!r.ok()) {
      // Only the end of the data or a malformed field can stop the reading of memory.
      MV5_FUZZ_CHECK(r.at_end() || r.category == mv5::recio::Category::kDataFormat);
      return 0;
    }
    ++read;
    MV5_FUZZ_CHECK(mv5::files::echo_config_line(n, echo, cfg, REMARK).ok());
    const bool wide = n == 4 || n == 5 || n == 8;
    MV5_FUZZ_CHECK(echo.records.size() == static_cast<std::size_t>(n));
    MV5_FUZZ_CHECK(echo.records.back().size() == 1u + (wide ? 3u : 1u) + 72u);
    MV5_FUZZ_CHECK(
        std::memcmp(echo.records.back().data() + echo.records.back().size() - 72, REMARK, 72) == 0);
  }
  MV5_FUZZ_CHECK(read == mv5::files::kConfigLines);
  // Fields read from one or three columns.
  MV5_FUZZ_CHECK(cfg.KIND >= 0 && cfg.KIND <= 9);
  for (std::int16_t v : {cfg.LOCODE, cfg.HICODE, cfg.NSHUF}) MV5_FUZZ_CHECK(v >= -99 && v <= 999);

  const auto problems = mv5::files::config_problems(cfg);
  for (const auto& p : problems) {
    MV5_FUZZ_CHECK(p.line >= 1 && p.line <= mv5::files::kConfigLines);
    MV5_FUZZ_CHECK(!p.text.empty());
  }
  if (problems.empty()) {
    mv5::files::derive_range(cfg);
    MV5_FUZZ_CHECK(cfg.LOCODE >= 0 && cfg.HICODE <= 255 && cfg.LOCODE <= cfg.HICODE);
    MV5_FUZZ_CHECK(cfg.NRANGE >= 1 && cfg.NRANGE <= 256 && cfg.NRANG2 == 2 * cfg.NRANGE);
    MV5_FUZZ_CHECK(cfg.NSHUF != 0);
    for (int code : {10, 13}) MV5_FUZZ_CHECK(code < cfg.LOCODE || code > cfg.HICODE);
  } else {
    const bool usable = cfg.LOCODE >= 0 && cfg.HICODE <= 255 && cfg.LOCODE <= cfg.HICODE &&
                        cfg.NSHUF != 0 && !(cfg.LOCODE <= 10 && 10 <= cfg.HICODE) &&
                        !(cfg.LOCODE <= 13 && 13 <= cfg.HICODE);
    MV5_FUZZ_CHECK(!usable);
  }
  return 0;
}
