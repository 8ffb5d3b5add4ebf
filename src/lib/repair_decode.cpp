// The coded lines as a repair's decoder takes them, its states, and the scores of what it
// decodes.
#include <cmath>
#include <string>

#include "files/coded_record.h"
#include "lib/repair.h"

namespace marvesk5::detail::mending {

// Appends the line's characters to chars and a CodedLine that finds them by offset and size, so
// chars may grow without harm to earlier entries. Returns an empty string unless the line is
// damaged.
std::string CodedLines::add(std::string_view line) {
  CodedLine c;
  std::string damage;
  unsigned char buf[mv5::kLineSize];
  std::int16_t n = 0;
  // The count takes the first three characters; a line no longer than that has none left to
  // decode.
  const std::size_t rest = line.size() > 3 ? line.size() - 3 : 0;
  c.len = static_cast<std::int16_t>(rest < mv5::kLineSize ? rest : mv5::kLineSize);
  c.at = chars.size();
  if (mv5::files::fast::read_coded(line, buf, n).ok()) {
    c.n = n < 0 ? std::int16_t{0} : n;
    const std::size_t want = 3 + static_cast<std::size_t>(c.n);
    // More characters than the count covers are kept too, up to len, so a try at another count has
    // them: a line of 43 with count 30 gives n 30 and size 40.
    if (line.size() > want) {
      damage = "longer than 3 + its count of " + std::to_string(c.n);
      chars.append(line.substr(3, static_cast<std::size_t>(c.len)));
    } else {
      chars.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(c.n));
    }
  } else {
    c.n = c.len;
    // A start at line.size() gives an empty piece for a short line, where a start of 3 past the
    // end would throw.
    chars.append(line.substr(line.size() > 3 ? 3 : line.size(), static_cast<std::size_t>(c.n)));
    damage = "its count is not a number of 0 to 512: decoded by its length";
  }
  c.size = static_cast<std::uint16_t>(chars.size() - c.at);
  lines.push_back(c);
  return damage;
}

// Must give the same n as CodedLines::add, since first_place_mends works out its starting state
// from these counts alone.
std::int16_t count_of(std::string_view line) {
  unsigned char buf[mv5::kLineSize];
  std::int16_t n = 0;
  if (mv5::files::fast::read_coded(line, buf, n).ok()) return n < 0 ? std::int16_t{0} : n;
  const std::size_t rest = line.size() > 3 ? line.size() - 3 : 0;
  return static_cast<std::int16_t>(rest < mv5::kLineSize ? rest : mv5::kLineSize);
}

State table_reset(const State& s) {
  State r = s;
  r.cipher.trans.SHCNT = mv5::cipher::rules::kNoTable;
  r.cipher.trans.SHLEN = mv5::cipher::rules::kNoTable;
  return r;
}

Score score_of(const std::uint64_t* counts, int LOCODE, int HICODE) {
  const double K = HICODE - LOCODE + 1;
  Score s;
  double same = 0;
  for (int k = LOCODE; k <= HICODE; ++k) {
    s.n += counts[k];
    same += 0.5 * static_cast<double>(counts[k]) * (static_cast<double>(counts[k]) - 1);
  }
  // With fewer than two characters or codes the divisions below would be by zero.
  if (s.n < 2 || K < 2) return s;
  const double pairs = 0.5 * static_cast<double>(s.n) * (static_cast<double>(s.n) - 1);
  const double excess = same - pairs / K;
  s.z = excess / std::sqrt(pairs / K * (1 - 1 / K));
  // This equals the usual chi-square sum: codes counted 4 and 0 give same 6, pairs 6, excess 3,
  // and 1 + 2 * 3 * 2 / 4 = 4.
  s.chi_square = (K - 1) + 2 * excess * K / static_cast<double>(s.n);
  return s;
}

void add_counts(std::uint64_t* counts, std::string_view text) {
  for (const char c : text) ++counts[static_cast<unsigned char>(c)];
}

}  // namespace marvesk5::detail::mending
