// The range loop's cutting held to one thread: arbitrary bytes in a regular file, cut at
// arbitrary places into ranges that begin at line starts, must give, range after range, the
// lines, lengths and line ends that the line reader gives reading the whole file in one thread,
// and stop at the same Ctrl-Z; and the lines read again by the lengths kept of them, in windows of
// another size, must be the same lines.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/line_tap.h"
#include "memory.h"
#include "recio/lines.h"
#include "run/split/range_lines.h"

using mv5::recio::LineEnd;
using mv5::recio::LineReader;

namespace {

struct Line {
  std::string kept;
  std::uint64_t length = 0;
  LineEnd end = LineEnd::kNone;
};

class Ends final : public mv5::files::LineObserver {
 public:
  void line(std::string_view, LineEnd end, std::uint64_t) override { ends.push_back(end); }
  void ctrl_z() override { ctrl_z_seen = true; }
  std::vector<LineEnd> ends;
  bool ctrl_z_seen = false;
};

// A file that holds the bytes, closed when it goes.
struct MemoryFile {
  explicit MemoryFile(std::string_view bytes) : fd(::memfd_create("fuzz_ranges", 0)) {
    MV5_FUZZ_CHECK(fd >= 0);
    MV5_FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  }
  ~MemoryFile() { ::close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t cuts = data[0] % 8;
  const std::size_t piece = 1 + data[1] % 32;  // the ranges' read size
  const std::uint16_t seed = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 4), size - 4);

  // One thread: the line reader through a tap, which tells each line's end.
  std::vector<Line> want;
  Ends ends;
  bool ended_by_ctrl_z = false;
  {
    mv5::recio::StringSource source{std::string(bytes)};
    mv5::files::LineTap tap(source, ends);
    LineReader reader(tap, mv5::recio::LineRules::kFile, 7);
    while (reader.next() == LineReader::Status::kOk) {
      want.push_back({std::string(reader.line()), reader.length()});
    }
    ended_by_ctrl_z = reader.offset() < bytes.size();
  }
  MV5_FUZZ_CHECK(ends.ends.size() == want.size());
  for (std::size_t i = 0; i < want.size(); ++i) want[i].end = ends.ends[i];

  MemoryFile mf(bytes);
  const mv5::recio::FdSource file(mf.fd);
  const std::uint64_t to = mv5::run::complete_lines_end(file, 0, bytes.size());
  // The ranges' starts, from cuts at places the input picks.
  std::vector<std::uint64_t> starts{0};
  for (std::size_t k = 1; k <= cuts && to > 1; ++k) {
    const std::uint64_t cut = 1 + (seed * k * 2654435761u) % (to - 1);
    const std::uint64_t s = mv5::run::line_start_after(file, std::max(cut, starts.back() + 1), to);
    if (s >= to) break;
    if (s > starts.back()) starts.push_back(s);
  }
  starts.push_back(to);

  mv5::run::Buffers buffers(piece);
  std::size_t n = 0;
  bool stopped = false;
  // Each range's lengths kept as the range loop's survey keeps them.
  std::atomic<std::int64_t> room{std::int64_t{1} << 30};
  std::vector<mv5::run::LineLengths> lengths(starts.size());
  for (std::size_t k = 0; k + 1 < starts.size() && !stopped; ++k) {
    mv5::run::RangeLines lines(file, starts[k], starts[k + 1], buffers);
    bool first = true;
    while (lines.next()) {
      MV5_FUZZ_CHECK(lengths[k].add({lines.length(), lines.end()}, room));
      MV5_FUZZ_CHECK(n < want.size());
      MV5_FUZZ_CHECK(lines.line() == want[n].kept);
      MV5_FUZZ_CHECK(lines.length() == want[n].length);
      MV5_FUZZ_CHECK(lines.end() == want[n].end);
      if (first) MV5_FUZZ_CHECK(lines.start() == starts[k]);
      first = false;
      ++n;
    }
    MV5_FUZZ_CHECK(lines.error() == 0);
    stopped = lines.ctrl_z();
  }
  // The lines read again by the lengths, the ranges' runs one after the other, in windows of
  // another size: the same lines, up to the end of the ranges' lines.
  if (!stopped && n > 0) {
    std::vector<mv5::run::KeptLines::Run> runs;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k)
      runs.push_back({&lengths[k], 0, lengths[k].size()});
    mv5::run::Buffers other(1 + seed % 40);
    mv5::run::KeptLines again(file, 0, to, runs, other);
    std::size_t m = 0;
    while (again.next()) {
      MV5_FUZZ_CHECK(m < n && again.line() == want[m].kept);
      ++m;
    }
    MV5_FUZZ_CHECK(again.error() == 0 && m == n);
  }
  if (stopped) {
    // The Ctrl-Z one thread stopped at.
    MV5_FUZZ_CHECK(ended_by_ctrl_z && n == want.size());
  } else {
    // Up to the end of the complete lines: all lines but a last one whose end is not known.
    MV5_FUZZ_CHECK(n == want.size() ||
                   (n + 1 == want.size() && !ended_by_ctrl_z &&
                    (want[n].end == LineEnd::kNone || want[n].end == LineEnd::kCr)));
  }

  // A tap told the bytes before a place stands at a line start where tap_line_start says.
  if (to > 0 && !stopped && !ended_by_ctrl_z) {
    const std::uint64_t at = seed % to;
    Ends seen;
    mv5::recio::StringSource none{std::string()};
    mv5::files::LineTap tap(none, seen);
    tap.see(bytes.data(), static_cast<std::size_t>(at));
    const std::uint64_t x = mv5::run::tap_line_start(file, tap, at, to);
    MV5_FUZZ_CHECK(x >= at && x <= to);
    if (x < to) {
      tap.see(bytes.data() + at, static_cast<std::size_t>(x - at));
      MV5_FUZZ_CHECK(tap.at_line_start());
    }
  }
  return 0;
}
