// A progress bar for a long run: the share of the input done, the bytes per second and the time
// left, on one line of a terminal, redrawn at most ten times a second and cleared at the end.
// A bar with a delay is drawn only once the run has gone on that long, so that a short run shows
// nothing at all.
// The line fits the width of the terminal on standard error, read again after it changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "front/common/messages.h"

namespace mv5::front {

class Progress {
 public:
  // total: the size of the input in bytes; delay: from now to the first drawing (zero: at once).
  Progress(Reporter& reporter, std::uint64_t total, std::chrono::milliseconds delay = {});
  // A bar over many files: total bytes in files_total files, the files done shown before it.
  Progress(Reporter& reporter, std::uint64_t total, std::uint64_t files_total,
           std::chrono::milliseconds delay = {});
  ~Progress() { finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done bytes of the input have been read; redraws when a tenth of a second has passed.
  void update(std::uint64_t done);
  // done bytes of all the files, and files_done of them ended.
  void update(std::uint64_t done, std::uint64_t files_done);
  // Clear the bar.
  void finish();

 private:
  void draw(std::uint64_t done, std::chrono::steady_clock::time_point now);
  void watch_width();

  Reporter& reporter_;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  std::chrono::milliseconds delay_;
  bool active_ = true;
  std::uint64_t files_total_ = 0;  // 0: the bar of one file
  std::uint64_t files_done_ = 0;
  int columns_ = 0;        // of the terminal; 0: not known
  bool watching_ = false;  // the handler of SIGWINCH is ours until finish()
};

// The bar's line for done of total bytes after seconds: "[#####.....]  50%  1.2 MB/s  0:03 left".
std::string progress_line(std::uint64_t done, std::uint64_t total, double seconds);
// The same after files ("3/10 files  ", or nothing), fitted to a terminal of columns columns
// (0: no limit) in at most columns - 1 characters, so that the terminal never wraps it: the bar
// shortens first, then the rate and time go, then the files, down to the share alone.
std::string progress_line(std::string_view files, std::uint64_t done, std::uint64_t total,
                          double seconds, int columns);
// The columns of the terminal on standard error; 0 when it is none or does not say.
int terminal_columns();

}  // namespace mv5::front
