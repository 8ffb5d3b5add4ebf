// Writes a deterministic plain text to standard output: lines of 0 to 80 characters, words of
// lower-case letters with single blanks between them, each line ended by CR LF. No line ends
// in a blank, so the text comes back unchanged from an encoding and its decoding.
//
//   mv5_make_text BYTES [SEED]
//
// The same BYTES and SEED give the same bytes on every machine: the generator is a fixed
// 64-bit LCG, not the library's random engines, whose distributions may differ.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Lcg {
  std::uint64_t s;
  // The high bits of an LCG are the good ones; 0..n-1 from them.
  unsigned below(unsigned n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>(((s >> 33) * n) >> 31);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mv5_make_text BYTES [SEED]\n");
    return 64;
  }
  const std::uint64_t want = std::strtoull(argv[1], nullptr, 10);
  Lcg rng{argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20240601ULL};
  std::string out;
  out.reserve(1 << 20);
  std::string line;
  std::uint64_t written = 0;
  for (;;) {
    const unsigned length = rng.below(81);
    line.clear();
    while (line.size() < length) {
      if (!line.empty()) line.push_back(' ');
      const unsigned word = 1 + rng.below(10);
      for (unsigned i = 0; i < word && line.size() < length; ++i) {
        line.push_back(static_cast<char>('a' + rng.below(26)));
      }
    }
    // A blank can only be last when the line ran out right after it.
    while (!line.empty() && line.back() == ' ') line.back() = 'x';
    if (written + line.size() + 2 > want) break;
    out += line;
    out += "\r\n";
    written += line.size() + 2;
    if (out.size() >= (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
