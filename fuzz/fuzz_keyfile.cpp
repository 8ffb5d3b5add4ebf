// A key file from arbitrary bytes: every line is one key, read with "(I10)", until the end of
// the file, a malformed line, or a 1000th key. The bank must hold exactly the keys of the lines
// read, in order, and never more than 999.
#include <cstdint>
#include <string>
#include <string_view>

#include "files/keys.h"
#include "format.h"
#include "memory.h"
#include "recio/transfer.h"

using mv5::recio::IoResult;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  mv5fuzz::MemoryLines in(bytes);
  mv5::cipher::KeyBank bank;
  const mv5::files::KeyFileResult r = mv5::files::read_key_file(in, bank);

  MV5_FUZZ_CHECK(bank.NSIZE >= 0 && bank.NSIZE <= mv5::kMaxKeys);
  MV5_FUZZ_CHECK(!(r.too_many && r.io.failed()));
  if (r.too_many) MV5_FUZZ_CHECK(bank.NSIZE == mv5::kMaxKeys);
  if (r.io.failed()) {
    MV5_FUZZ_CHECK(r.io.category == mv5::recio::Category::kDataFormat);
    MV5_FUZZ_CHECK(r.line == static_cast<std::uint64_t>(bank.NSIZE) + 1);
  } else if (!r.too_many) {
    MV5_FUZZ_CHECK(r.io.ok());
    MV5_FUZZ_CHECK(r.line == static_cast<std::uint64_t>(bank.NSIZE));
  }

  // Each key in the bank is its line read on its own.
  const std::vector<std::string> lines = mv5fuzz::file_lines(bytes);
  MV5_FUZZ_CHECK(lines.size() >= static_cast<std::size_t>(bank.NSIZE));
  if (!r.too_many && r.io.ok())
    MV5_FUZZ_CHECK(lines.size() == static_cast<std::size_t>(bank.NSIZE));
  for (int i = 1; i <= bank.NSIZE; ++i) {
    std::int32_t key = 0;
    std::string_view line = std::string_view(lines[static_cast<std::size_t>(i) - 1])
                                .substr(0, mv5::recio::LineReader::kMaxKept);
    mv5::recio::OneLineSource one(line);
    MV5_FUZZ_CHECK(mv5::files::read_key(one, key).ok());
    MV5_FUZZ_CHECK(key == bank.KEYS[i]);
  }

  const std::int32_t h = mv5::files::hash_count(bank);
  MV5_FUZZ_CHECK(h > -mv5::kHashModulus && h < mv5::kHashModulus);
  return 0;
}
