// Encode, then decode, arbitrary plain bytes under an arbitrary usable configuration and key
// list taken from the first bytes of the input. Decoding must give one record per plain line,
// of the line's length, with every character of the range restored at its position; a line
// whose codes all lie in the range comes back exactly (its first 80 columns, trailing blanks
// dropped).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/coded_file.h"
#include "format.h"
#include "memory.h"
#include "run/records.h"
#include "run_setup.h"

namespace {

struct Setup {
  mv5::files::Config cfg;
  std::vector<std::int32_t> keys;
  int threads = 1;  // 2: the record loop may take its parallel path
};

// A configuration that config_problems() accepts, and 3 to 34 keys of any value.
Setup setup_from(mv5fuzz::Bytes& in) {
  Setup s;
  mv5::files::Config& c = s.cfg;
  c.KIND = static_cast<std::int16_t>(in.byte() % 10);
  const std::uint8_t flags = in.byte();
  c.TRANSP = (flags & 1) ? 'Y' : 'N';
  c.HEADER = (flags & 2) ? 'Y' : 'N';
  c.HASHCK = (flags & 4) ? 'Y' : 'N';
  c.ECHOIN = (flags & 8) ? 'Y' : 'N';
  c.ECHOUT = (flags & 16) ? 'Y' : 'N';
  s.threads = (flags & 32) ? 2 : 1;
  c.KEYFIL = 'Y';
  // A range within one of the stretches between the line-end codes: 0..9, 11..12, 14..255.
  static constexpr int kStretch[][2] = {{0, 9}, {11, 12}, {14, 255}, {14, 255}, {32, 126}};
  const auto& st = kStretch[in.byte() % 5];
  const int span = st[1] - st[0] + 1;
  const int lo = st[0] + in.byte() % span;
  const int hi = lo + in.byte() % (st[1] - lo + 1);
  c.LOCODE = static_cast<std::int16_t>(lo);
  c.HICODE = static_cast<std::int16_t>(hi);
  // NSHUF in -99..999, never 0: what three columns can hold.
  int nshuf = static_cast<int>(((in.byte() << 8) | in.byte()) % 1099) - 99;
  if (nshuf == 0) nshuf = 1;
  c.NSHUF = static_cast<std::int16_t>(nshuf);
  const int nkeys = 3 + in.byte() % 32;
  for (int i = 0; i < nkeys; ++i) s.keys.push_back(static_cast<std::int32_t>(in.u32()));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mv5fuzz::Bytes in(data, size);
  Setup s = setup_from(in);
  MV5_FUZZ_CHECK(mv5::files::config_problems(s.cfg).empty());
  const std::string plain = in.rest();
  const int nkeys = static_cast<int>(s.keys.size());

  auto enc = mv5fuzz::make_context(s.cfg, 'E', s.keys.data(), nkeys);
  // A hash count that does not fit the header is refused before anything is written.
  const bool header = s.cfg.HEADER == 'Y' && mv5::files::hash_fits_header(enc->NHASH);
  mv5fuzz::MemoryRecords head, body, echo, back_echo;
  if (header) MV5_FUZZ_CHECK(mv5::files::write_header(head, enc->NHASH).ok());
  const int threads = s.threads;
  MV5_FUZZ_CHECK(mv5fuzz::checked_loop(*enc, plain, 0, body, &echo, threads).io.ok());
  std::vector<std::string> coded = head.records;
  coded.insert(coded.end(), body.records.begin(), body.records.end());
  const std::string coded_bytes = head.bytes + body.bytes;

  const std::vector<std::string> lines = mv5fuzz::file_lines(plain);
  MV5_FUZZ_CHECK(coded.size() == lines.size() + (header ? 1 : 0));

  auto dec = mv5fuzz::make_context(s.cfg, 'D', s.keys.data(), nkeys);
  if (header) {
    mv5fuzz::MemoryLines coded_in(coded_bytes);
    char VERIN[21];
    std::int32_t HASHIN = 0;
    MV5_FUZZ_CHECK(mv5::files::read_header(coded_in, VERIN, HASHIN).ok());
    MV5_FUZZ_CHECK(mv5::files::check_header(VERIN, HASHIN, dec->NHASH, s.cfg.HASHCK == 'Y') ==
                   mv5::files::HeaderVerdict::kOk);
  }
  mv5fuzz::MemoryRecords back;
  MV5_FUZZ_CHECK(
      mv5fuzz::checked_loop(*dec, coded_bytes, header ? 1 : 0, back, &back_echo, threads).io.ok());
  MV5_FUZZ_CHECK(back.records.size() == lines.size());
  // Decoding leaves the keystream where encoding left it: the same draws were made.
  MV5_FUZZ_CHECK(mv5fuzz::same_state(*enc, *dec));

  const int lo = s.cfg.LOCODE;
  const int hi = s.cfg.HICODE;
  const bool question_in_range = lo <= mv5::kCodeQuestion && mv5::kCodeQuestion <= hi;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string want = lines[i].substr(0, mv5::kPlainColumns);
    while (!want.empty() && want.back() == ' ') want.pop_back();
    const std::string& got = back.records[i];
    MV5_FUZZ_CHECK(got.size() == want.size());
    bool all_in_range = true;
    for (std::size_t j = 0; j < want.size(); ++j) {
      const int c = static_cast<unsigned char>(want[j]);
      const int g = static_cast<unsigned char>(got[j]);
      if (c >= lo && c <= hi) {
        MV5_FUZZ_CHECK(g == c);
      } else {
        all_in_range = false;
        // Codes outside the range stand for the question mark. (Without it in the range, the
        // remainder of the character pass can leave such a position outside the range too.)
        if (question_in_range) MV5_FUZZ_CHECK(g == mv5::kCodeQuestion);
      }
    }
    if (all_in_range) MV5_FUZZ_CHECK(got == want);
    // The coded record is the count and its characters; none of them ends a line, and when the
    // plain codes all lie in the range, so do the coded ones.
    const std::string& c = coded[i + (header ? 1 : 0)];
    MV5_FUZZ_CHECK(c.size() == 3 + want.size());
    for (std::size_t j = 3; j < c.size(); ++j) {
      const int code = static_cast<unsigned char>(c[j]);
      MV5_FUZZ_CHECK(code != mv5::kCodeCR && code != mv5::kCodeLF);
      if (all_in_range || question_in_range) MV5_FUZZ_CHECK(code >= lo && code <= hi);
    }
  }
  return 0;
}
