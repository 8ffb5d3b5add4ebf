#include "front/common/progress.h"

#include <cmath>
#include <cstdio>

namespace mv5::front {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

std::string rate_text(double per_second) {
  char buf[32];
  if (per_second >= 1e9) {
    std::snprintf(buf, sizeof buf, "%.1f GB/s", per_second / 1e9);
  } else if (per_second >= 1e6) {
    std::snprintf(buf, sizeof buf, "%.1f MB/s", per_second / 1e6);
  } else if (per_second >= 1e3) {
    std::snprintf(buf, sizeof buf, "%.1f kB/s", per_second / 1e3);
  } else {
    std::snprintf(buf, sizeof buf, "%.0f B/s", per_second);
  }
  return buf;
}

std::string time_text(double seconds) {
  if (!(seconds >= 0) || seconds > 359999) return "--:--";
  const long s = std::lround(seconds);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

}  // namespace

std::string progress_line(std::uint64_t done, std::uint64_t total, double seconds) {
  if (done > total) done = total;
  const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  const int filled = static_cast<int>(share * kBarWidth);
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  char pct[16];
  std::snprintf(pct, sizeof pct, "] %3d%%  ", static_cast<int>(share * 100));
  line += pct;
  if (seconds <= 0 || done == 0) {
    line += "-- B/s  --:-- left";
    return line;
  }
  const double rate = static_cast<double>(done) / seconds;
  line += rate_text(rate);
  line += "  ";
  line += time_text(static_cast<double>(total - done) / rate);
  line += " left";
  return line;
}

Progress::Progress(Reporter& reporter, std::uint64_t total)
    : reporter_(reporter), total_(total), start_(std::chrono::steady_clock::now()), last_(start_) {
  draw(0, start_);
}

Progress::Progress(Reporter& reporter, std::uint64_t total, std::uint64_t files_total)
    : reporter_(reporter),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      last_(start_),
      files_total_(files_total) {
  draw(0, start_);
}

void Progress::update(std::uint64_t done, std::uint64_t files_done) {
  files_done_ = files_done;
  update(done);
}

void Progress::update(std::uint64_t done) {
  if (!active_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - last_ < kInterval) return;
  draw(done, now);
}

void Progress::draw(std::uint64_t done, std::chrono::steady_clock::time_point now) {
  last_ = now;
  std::chrono::duration<double> elapsed = now - start_;
  std::string line;
  if (files_total_ != 0) {
    line = std::to_string(files_done_) + "/" + std::to_string(files_total_) + " files  ";
  }
  reporter_.show_status(line + progress_line(done, total_, elapsed.count()));
}

void Progress::finish() {
  if (!active_) return;
  active_ = false;
  reporter_.clear_status();
}

recio::IoResult ProgressSource::next_record(std::string_view& record) {
  recio::IoResult r = input_.next_record(record);
  progress_.update(input_.offset());
  return r;
}

}  // namespace mv5::front
