/*
 * Turns byte counts into a one-line status text and hands it to a Reporter. Constructing a
 * Progress takes over SIGWINCH and measures the terminal; update() then drops calls that come too
 * soon, and draw() builds the line with progress_line(). The signal handler shares only an atomic
 * flag with the rest, and draw() takes that flag before it formats. finish(), also run by the
 * destructor, clears the line and gives the signal back.
 */
#include "front/common/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace mv5::front {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;
constexpr int kMinBarWidth = 8;  // below this a bar tells too little to be worth its columns

// Set by SIGWINCH, taken by the next redraw, which then reads the width again.
std::atomic<bool> g_resized{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");
// The process has one slot for the earlier handler, so one bar must finish before the next is
// constructed; otherwise the second would save the first bar's handler here.
struct sigaction g_old_winch;

extern "C" void on_winch(int) { g_resized.store(true, std::memory_order_relaxed); }

// Units are decimal and chosen before rounding: 1234567 gives "1.2 MB/s", while 999999 still gives
// "1000.0 kB/s".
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
  // The negated test also catches NaN, which fails every comparison. 359999 seconds is 99:59:59,
  // the longest time shown.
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
  return progress_line({}, done, total, seconds, 0);
}

std::string progress_line(std::string_view files, std::uint64_t done, std::uint64_t total,
                          double seconds, int columns) {
  // Keeps the share at 1 or less and stops the unsigned total - done below from wrapping.
  if (done > total) done = total;
  const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  char pct[16];
  // The cast cuts rather than rounds, so 999 of 1000 bytes shows 99%.
  std::snprintf(pct, sizeof pct, "%3d%%", static_cast<int>(share * 100));
  std::string tail = "  ";
  if (seconds <= 0 || done == 0) {
    tail += "-- B/s  --:-- left";
  } else {
    const double rate = static_cast<double>(done) / seconds;
    // With 30 MB of 120 MB done in 10 seconds, the rate is 3 MB/s and the remaining 90 MB give
    // "0:30 left".
    tail += rate_text(rate) + "  " + time_text(static_cast<double>(total - done) / rate) + " left";
  }
  const std::size_t limit = columns <= 0 ? SIZE_MAX : static_cast<std::size_t>(columns - 1);
  const std::string_view none;
  // Candidates run from fullest to barest and the first that fits wins. With no files text and a
  // 21-character tail, fixed is 28: 40 columns leave a bar of 11, while 30 columns leave 1, so the
  // tail is dropped and the bar gets 22.
  for (auto [prefix, rest] :
       {std::pair{files, std::string_view(tail)}, std::pair{files, none}, std::pair{none, none}}) {
    // "[" bar "] " share, then the rest
    const std::size_t fixed = prefix.size() + 3 + std::strlen(pct) + rest.size();
    // The first test must come first, since limit - fixed is unsigned and would wrap.
    if (limit < fixed || limit - fixed < static_cast<std::size_t>(kMinBarWidth)) continue;
    const int width = static_cast<int>(std::min<std::size_t>(kBarWidth, limit - fixed));
    const int filled = static_cast<int>(share * width);
    std::string line(prefix);
    line += '[';
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(width - filled), '.');
    line += "] ";
    line += pct;
    line += rest;
    return line;
  }
  // Too narrow for a bar: the share alone, or nothing rather than a cut number.
  std::string line = std::to_string(static_cast<int>(share * 100)) + "%";
  return line.size() <= limit ? line : std::string();
}

int terminal_columns() {
  winsize ws{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

Progress::Progress(Reporter& reporter, std::uint64_t total, std::chrono::milliseconds delay)
    : Progress(reporter, total, 0, delay) {}

Progress::Progress(Reporter& reporter, std::uint64_t total, std::uint64_t files_total,
                   std::chrono::milliseconds delay)
    : reporter_(reporter),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      last_(start_),
      delay_(delay),
      files_total_(files_total) {
  // Must precede the first drawing, which needs columns_.
  watch_width();
  if (delay_.count() <= 0) draw(0, start_);
}

// Restarted, not failed: a read or write of the run that the signal interrupts goes on.
void Progress::watch_width() {
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // Cleared before the handler goes in, and the width is read after it, so a resize in between is
  // still noticed.
  g_resized.store(false);
  watching_ = ::sigaction(SIGWINCH, &sa, &g_old_winch) == 0;
  columns_ = terminal_columns();
}

void Progress::update(std::uint64_t done, std::uint64_t files_done) {
  // Stored even when the redraw is skipped, so the next drawn line has the latest count.
  files_done_ = files_done;
  update(done);
}

void Progress::update(std::uint64_t done) {
  if (!active_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - last_ < kInterval || now - start_ < delay_) return;
  draw(done, now);
}

void Progress::draw(std::uint64_t done, std::chrono::steady_clock::time_point now) {
  last_ = now;
  // The flag is cleared before the width is read: a signal landing in between sets it again for
  // the next redraw.
  if (g_resized.exchange(false, std::memory_order_relaxed)) columns_ = terminal_columns();
  std::chrono::duration<double> elapsed = now - start_;
  std::string files;
  if (files_total_ != 0) {
    files = std::to_string(files_done_) + "/" + std::to_string(files_total_) + " files  ";
  }
  reporter_.show_status(progress_line(files, done, total_, elapsed.count(), columns_));
}

void Progress::finish() {
  if (!active_) return;
  // Makes a second finish(), such as the destructor's, and any late update() do nothing.
  active_ = false;
  reporter_.clear_status();
  if (watching_) ::sigaction(SIGWINCH, &g_old_winch, nullptr);
  watching_ = false;
}

}  // namespace mv5::front
