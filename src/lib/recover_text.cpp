// The coded files as the search of lost settings reads them, and what it measures of them: the
// records and their codes, the runs of equal lengths, and how much a decoding looks like text.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "files/coded_record.h"
#include "format.h"
#include "lib/internal.h"
#include "lib/line_input.h"
#include "lib/recover.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace detail::recovery {

CodedText read_coded_text(std::string name, std::string_view all) {
  CodedText t;
  t.name = std::move(name);
  t.all = all;
  ViewSource bytes(all);
  recio::LineReader lines(bytes, recio::LineRules::kFile);
  bool first = true;
  while (lines.next() == recio::LineReader::Status::kOk) {
    const std::string_view line = lines.line();
    if (first) {
      first = false;
      (void)read_header_text(all, t.header);
      if (t.header.present) {
        t.body = static_cast<std::size_t>(lines.offset());
        continue;
      }
    }
    Record r;
    unsigned char LINE[mv5::kLineSize];
    if (files::fast::read_coded(line, LINE, r.NCHAR).ok() && r.NCHAR >= 0) {
      r.chars.assign(reinterpret_cast<const char*>(LINE), static_cast<std::size_t>(r.NCHAR));
    } else {
      // A damaged count: its characters as they stand, so that the search keeps its place.
      const std::string_view rest = line.size() > 3 ? line.substr(3, mv5::kLineSize) : "";
      r.chars.assign(rest);
      r.NCHAR = static_cast<std::int16_t>(rest.size());
    }
    for (const char ch : r.chars) {
      const int c = static_cast<unsigned char>(ch);
      t.lowest = std::min(t.lowest, c);
      t.highest = std::max(t.highest, c);
    }
    t.chars += r.chars.size();
    t.records.push_back(std::move(r));
    t.ends.push_back(static_cast<std::size_t>(lines.offset()));
  }
  return t;
}

int longest_run(const std::vector<Record>& records) {
  int longest = 0, run = 0, length = -1;
  for (const Record& r : records) {
    if (r.NCHAR < 2) continue;
    run = r.NCHAR == length ? run + 1 : 1;
    length = r.NCHAR;
    longest = std::max(longest, run);
  }
  return longest;
}

double text_score(const std::uint64_t (&counts)[256], int LOCODE, int HICODE) {
  const int K = HICODE - LOCODE + 1;
  if (K < 2) return 0;
  std::uint64_t total = 0;
  for (int c = LOCODE; c <= HICODE; ++c) total += counts[c];
  if (total < 2) return 0;
  const double expected = static_cast<double>(total) / K;
  double chi = 0;
  for (int c = LOCODE; c <= HICODE; ++c) {
    const double d = static_cast<double>(counts[c]) - expected;
    chi += d * d;
  }
  chi /= expected;
  const double df = K - 1;
  return (chi - df) / std::sqrt(2 * df);
}

}  // namespace detail::recovery

}  // namespace marvesk5
