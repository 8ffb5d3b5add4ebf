// A progress bar for a long run: the share of the input done, the bytes per second and the time
// left, on one line of a terminal, redrawn at most ten times a second and cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "front/common/messages.h"
#include "recio/transfer.h"
#include "recio/units.h"

namespace mv5::front {

class Progress {
 public:
  // total: the size of the input in bytes.
  Progress(Reporter& reporter, std::uint64_t total);
  // A bar over many files: total bytes in files_total files, the files done shown before it.
  Progress(Reporter& reporter, std::uint64_t total, std::uint64_t files_total);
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

  Reporter& reporter_;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  bool active_ = true;
  std::uint64_t files_total_ = 0;  // 0: the bar of one file
  std::uint64_t files_done_ = 0;
};

// The bar's line for done of total bytes after seconds: "[#####.....]  50%  1.2 MB/s  0:03 left".
std::string progress_line(std::uint64_t done, std::uint64_t total, double seconds);

// Reads records from an input unit and reports each to a progress bar.
class ProgressSource final : public recio::RecordSource {
 public:
  ProgressSource(recio::FileUnit& input, Progress& progress) : input_(input), progress_(progress) {}
  [[nodiscard]] recio::IoResult next_record(std::string_view& record) override;

 private:
  recio::FileUnit& input_;
  Progress& progress_;
};

}  // namespace mv5::front
