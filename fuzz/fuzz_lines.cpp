// The line scanner held to the line reader as it stood before the scanner was written: arbitrary
// bytes, read in reads of arbitrary sizes, must give the same lines, lengths, line numbers and
// offsets, by both line rules. The line tap, the coded inspection's cutting and the scanner's own
// resynchronisation are held to what those lines say.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files/inspect.h"
#include "files/line_tap.h"
#include "memory.h"
#include "recio/line_scan.h"
#include "recio/lines.h"
#include "reference_lines.h"

using mv5::recio::ByteSource;
using mv5::recio::LineEnd;
using mv5::recio::LineReader;
using mv5::recio::LineRules;
using mv5::recio::LineScanner;

namespace {

// Reads of sizes taken in turn from a list, so that every edge falls everywhere.
class ChoppedSource final : public ByteSource {
 public:
  ChoppedSource(std::string_view data, std::vector<std::size_t> sizes)
      : data_(data), sizes_(std::move(sizes)) {}
  long read(char* buf, std::size_t n) override {
    const std::size_t want = std::min({n, sizes_[turn_++ % sizes_.size()], data_.size() - pos_});
    std::memcpy(buf, data_.data() + pos_, want);
    pos_ += want;
    return static_cast<long>(want);
  }

 private:
  std::string_view data_;
  std::vector<std::size_t> sizes_;
  std::size_t turn_ = 0;
  std::size_t pos_ = 0;
};

struct Seen {
  std::string kept;
  LineEnd end;
  std::uint64_t length;
  bool operator==(const Seen&) const = default;
};

class Recorder final : public mv5::files::LineObserver {
 public:
  void line(std::string_view kept, LineEnd end, std::uint64_t length) override {
    lines.push_back({std::string(kept), end, length});
  }
  void ctrl_z() override { ctrl_z_seen = true; }
  std::vector<Seen> lines;
  bool ctrl_z_seen = false;
};

// How the line that ends at `at` in the bytes ended.
LineEnd end_at(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return LineEnd::kNone;
  if (bytes[at] == '\n') return LineEnd::kLf;
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
}

void check(std::string_view bytes, LineRules rules, std::size_t buffer,
           const std::vector<std::size_t>& reads) {
  ChoppedSource ref_source(bytes, reads);
  ChoppedSource new_source(bytes, reads);
  fuzzref::RefLineReader ref(ref_source, rules, buffer);
  LineReader reader(new_source, rules, buffer);
  std::vector<Seen> lines;  // file rules: what the tap must be told
  bool ctrl_z = false;
  std::size_t start = 0;
  for (;;) {
    const auto a = ref.next();
    const auto b = reader.next();
    MV5_FUZZ_CHECK(static_cast<int>(a) == static_cast<int>(b));
    // The reader may have taken the line feed of a CR LF that the old one took with the next line.
    MV5_FUZZ_CHECK(reader.offset() == ref.offset() ||
                   (reader.offset() == ref.offset() + 1 && bytes[ref.offset()] == '\n'));
    MV5_FUZZ_CHECK(ref.line_number() == reader.line_number());
    if (a != fuzzref::RefLineReader::Status::kOk) {
      // A Ctrl-Z where a line would begin is left unread.
      ctrl_z = ref.offset() < bytes.size();
      break;
    }
    MV5_FUZZ_CHECK(ref.line() == reader.line());
    MV5_FUZZ_CHECK(ref.length() == reader.length());
    if (rules == LineRules::kFile) {
      const std::size_t at = start + static_cast<std::size_t>(ref.length());
      const LineEnd end = end_at(bytes, at);
      lines.push_back(
          {std::string(ref.line().substr(0, mv5::files::LineTap::kKept)), end, ref.length()});
      start = at + (end == LineEnd::kCrLf ? 2 : 1);
    }
  }
  MV5_FUZZ_CHECK(reader.next() == LineReader::Status::kEnd);
  if (rules != LineRules::kFile) return;

  // The tap, told the bytes in reads of the same sizes, tells the same lines with their ends.
  ChoppedSource tap_source(bytes, reads);
  Recorder seen;
  mv5::files::LineTap tap(tap_source, seen);
  std::vector<char> buf(buffer);
  while (tap.read(buf.data(), buf.size()) > 0) {
  }
  MV5_FUZZ_CHECK(seen.lines == lines);
  MV5_FUZZ_CHECK(seen.ctrl_z_seen == ctrl_z);

  // The coded inspection cuts the same lines, whole.
  const mv5::files::CodedInspection ins = mv5::files::inspect_coded_bytes(bytes);
  std::uint64_t ends[4] = {};
  for (const Seen& s : lines) ++ends[static_cast<int>(s.end)];
  for (int k = 0; k < 4; ++k) MV5_FUZZ_CHECK(ins.ends[k] == ends[k]);

  // From any byte, the next line start is one of the lines' starts, or the end.
  std::vector<std::size_t> starts;
  std::size_t s = 0;
  for (const Seen& l : lines) {
    s += static_cast<std::size_t>(l.length) + (l.end == LineEnd::kCrLf ? 2 : 1);
    starts.push_back(std::min(s, bytes.size()));
  }
  if (!ctrl_z) {
    for (std::size_t from = 0; from < bytes.size(); from += 1 + from / 8) {
      const char* p =
          LineScanner::line_start_after(bytes.data() + from, bytes.data() + bytes.size());
      const auto x = static_cast<std::size_t>(p - bytes.data());
      const auto it = std::lower_bound(starts.begin(), starts.end(), from + 1);
      MV5_FUZZ_CHECK(it != starts.end() && *it == x);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first bytes pick the buffer and the sizes of the reads.
  const std::size_t buffer = 1 + data[0] % 64;
  std::vector<std::size_t> reads = {1 + data[1] % 7u, 1 + data[1] / 7u % 5u, buffer};
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  check(bytes, LineRules::kFile, buffer, reads);
  check(bytes, LineRules::kConsole, buffer, reads);
  // Lines longer than what is kept: the bytes repeated past it, when they hold few line ends.
  const auto ends =
      std::count_if(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
  if (!bytes.empty() && bytes.size() < 64 && ends <= 2) {
    std::string longer;
    while (longer.size() <= LineReader::kMaxKept + 8) longer += bytes;
    check(longer, LineRules::kFile, 4096, {4096, 4095, 1});
    check(longer, LineRules::kConsole, 4096, {4096, 4095, 1});
  }
  return 0;
}
