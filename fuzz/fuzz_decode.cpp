// Arbitrary bytes decoded as a coded file under a fixed configuration and key list, with and
// without a header line. Whatever the bytes, the run ends in a decoded record per coded record
// or in a format error; every decoded character lies in the character range; and as far as the
// file is laid out as the encoder lays it out, encoding the decoded text gives the coded file
// back, line for line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files/coded_file.h"
#include "format.h"
#include "memory.h"
#include "run/records.h"
#include "run_setup.h"

using mv5::recio::IoResult;

namespace {

// The key list of examples/keys.txt.
constexpr std::int32_t kKeys[] = {1234567891, 987654321, 555555555,  2000000001,
                                  31415926,   27182818,  1618033988, 141421356};

// examples/CONFIG.MV5, with the header, the generator kind and the transposition picked by the
// first byte of the input (its bits 4 and 5 turn the echoes off and allow two threads).
mv5::files::Config config(std::uint8_t pick) {
  mv5::files::Config cfg;
  cfg.KIND = static_cast<std::int16_t>(1 + (pick >> 1) % 3);
  cfg.KEYFIL = 'Y';
  cfg.TRANSP = (pick & 8) ? 'N' : 'Y';
  cfg.LOCODE = 32;
  cfg.HICODE = 126;
  cfg.HEADER = (pick & 1) ? 'N' : 'Y';
  cfg.HASHCK = 'Y';
  cfg.NSHUF = 7;
  cfg.ECHOIN = 'Y';
  cfg.ECHOUT = 'Y';
  return cfg;
}

// Whether a line is a coded record exactly as the encoder writes it: a count of 0..80 right-
// aligned in three columns, then that many characters of the range.
bool canonical(std::string_view line) {
  if (line.size() < 3 || line.size() > 3 + mv5::kPlainColumns) return false;
  char count[8];
  std::snprintf(count, sizeof count, "%3d", static_cast<int>(line.size() - 3));
  if (line.substr(0, 3) != count) return false;
  for (unsigned char c : line.substr(3)) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const mv5::files::Config cfg = config(data[0]);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const int nkeys = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);
  auto ctx = mv5fuzz::make_context(cfg, 'D', kKeys, nkeys);

  mv5fuzz::MemoryLines in(bytes);
  const std::vector<std::string> lines = mv5fuzz::file_lines(bytes);
  std::size_t first_record = 0;
  if (cfg.HEADER == 'Y') {
    char VERIN[21];
    std::int32_t HASHIN = 0;
    IoResult r = mv5::files::read_header(in, VERIN, HASHIN);
    if (!r.ok()) {
      MV5_FUZZ_CHECK(r.category == mv5::recio::Category::kDataFormat);
      return 0;
    }
    if (mv5::files::check_header(VERIN, HASHIN, ctx->NHASH, true) !=
        mv5::files::HeaderVerdict::kOk) {
      return 0;
    }
    MV5_FUZZ_CHECK(std::memcmp(VERIN, mv5::VERSION.data(), 21) == 0 && HASHIN == ctx->NHASH);
    first_record = 1;
  }

  mv5fuzz::MemoryRecords out;
  mv5fuzz::MemoryRecords echo;
  mv5fuzz::CountingNotices notices;
  // Echoes on, for every other input, so that the loop without them is held to the reference too.
  const bool echoes = (data[0] & 16) == 0;
  const mv5::run::LoopResult loop =
      mv5fuzz::checked_loop(*ctx, bytes, static_cast<int>(first_record), out,
                            echoes ? &echo : nullptr, (data[0] & 32) ? 2 : 1);
  MV5_FUZZ_CHECK(!loop.on_output);
  if (!loop.io.ok()) {
    MV5_FUZZ_CHECK(loop.io.category == mv5::recio::Category::kDataFormat);
    MV5_FUZZ_CHECK(loop.io.number == mv5::recio::kErrConversion ||
                   loop.io.number == mv5::recio::kErrField ||
                   loop.io.number == mv5::recio::kErrCountTooLarge ||
                   loop.io.number == mv5::recio::kErrShortCount);
  } else {
    MV5_FUZZ_CHECK(first_record + out.records.size() == lines.size());
  }
  MV5_FUZZ_CHECK(first_record + out.records.size() <= lines.size());
  // Each record echoed as read and as written, then a blank record.
  MV5_FUZZ_CHECK(echo.records.size() == (echoes ? 3 : 0) * out.records.size());

  std::size_t canonical_prefix = 0;
  for (std::size_t i = 0; i < out.records.size(); ++i) {
    const std::string& plain = out.records[i];
    MV5_FUZZ_CHECK(plain.size() <= static_cast<std::size_t>(mv5::kLineSize));
    for (unsigned char c : plain) MV5_FUZZ_CHECK(c >= cfg.LOCODE && c <= cfg.HICODE);
    const std::string& coded = lines[first_record + i];
    const bool fits = canonical(coded.substr(0, mv5::recio::LineReader::kMaxKept)) &&
                      (plain.empty() || plain.back() != ' ');
    if (canonical_prefix == i && fits) ++canonical_prefix;
  }

  // Encode the decoded text of the canonical records again: the same coded lines must come out.
  if (canonical_prefix > 0) {
    std::string text;
    for (std::size_t i = 0; i < canonical_prefix; ++i) text += out.records[i] + "\r\n";
    auto enc = mv5fuzz::make_context(cfg, 'E', kKeys, nkeys);
    mv5fuzz::MemoryLines plain_in(text);
    mv5fuzz::MemoryRecords coded_out;
    MV5_FUZZ_CHECK(
        mv5::run::record_loop(*enc, mv5::run::plan_of(plain_in, coded_out), notices).io.ok());
    MV5_FUZZ_CHECK(coded_out.records.size() == canonical_prefix);
    for (std::size_t i = 0; i < canonical_prefix; ++i) {
      MV5_FUZZ_CHECK(coded_out.records[i] == lines[first_record + i]);
    }
  }
  return 0;
}
