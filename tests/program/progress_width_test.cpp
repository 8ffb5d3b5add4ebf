// The progress bar on terminals of every width: laid out in fewer columns than the terminal has,
// so that it is never wrapped, and laid out again after the terminal changes its width.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "batch_support.h"
#include "front/common/messages.h"
#include "front/common/progress.h"
#include "harness.h"

using namespace mv5test;
using mv5::front::progress_line;

namespace {

// The lines a terminal was shown in place: each "\r" LINE "\033[K".
std::vector<std::string> drawn_lines(const std::string& shown) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; (pos = shown.find('\r', pos)) != std::string::npos; ++pos) {
    const std::size_t end = shown.find("\033[K", pos);
    if (end == std::string::npos) break;
    if (end > pos + 1) lines.push_back(shown.substr(pos + 1, end - pos - 1));
  }
  return lines;
}

TEST(ProgressWidth, NarrowerTerminalsGetAShorterLine) {
  const std::string files = "12/345 files  ";
  struct Case {
    int columns;
    std::string line;
  };
  const std::vector<Case> cases = {
      {0, "12/345 files  [######..................]  25%  1.0 MB/s  0:02 left"},
      {80, "12/345 files  [######..................]  25%  1.0 MB/s  0:02 left"},
      {67, "12/345 files  [######..................]  25%  1.0 MB/s  0:02 left"},
      {66, "12/345 files  [#####..................]  25%  1.0 MB/s  0:02 left"},
      {60, "12/345 files  [####.............]  25%  1.0 MB/s  0:02 left"},
      // The rate and the time go before the bar grows too short to read.
      {40, "12/345 files  [####..............]  25%"},
      {30, "12/345 files  [##......]  25%"},
      // Then the count of files.
      {25, "[####.............]  25%"},
      {12, "25%"},
      {4, "25%"},
      {3, ""},
      {1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(progress_line(files, 500000, 2000000, 0.5, c.columns), c.line);
  }
  // The line of one file on a wide terminal is the one it always was.
  EXPECT_EQ(progress_line("", 0, 100, 0, 200),
            "[........................]   0%  -- B/s  --:-- left");
  EXPECT_EQ(progress_line(0, 100, 0), "[........................]   0%  -- B/s  --:-- left");
  EXPECT_EQ(progress_line("", 0, 100, 0, 30), "[......................]   0%");

  // Whatever the state and the width, the line leaves the last column free.
  for (int columns = 1; columns <= 120; ++columns) {
    for (const auto& [prefix, done, seconds] :
         {std::tuple{"", 0, 0.0}, std::tuple{"999/1000 files  ", 1, 1e-9},
          std::tuple{"1/2 files  ", 2000000, 3.0}, std::tuple{"", 1234567, 40000.0}}) {
      const std::string line =
          progress_line(prefix, static_cast<std::uint64_t>(done), 2000000, seconds, columns);
      EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << columns << ": " << line;
    }
  }
}

TEST(ProgressWidth, ThroughANarrowTerminal) {
  TempDir dir;
  dir.write("CONFIG.MV5", config_text(kUsual));
  dir.write("keys.txt", read_file(example("keys.txt")));
  dir.write("a.txt", read_file(example("logbook.txt")));
  dir.write("b.txt", read_file(example("logbook.txt")));
  struct Case {
    std::vector<std::string> args;
    std::string first;
  };
  const std::vector<Case> cases = {
      {{"encode", "--progress", "-k", "keys.txt", "-o", "a.mv5", "a.txt"},
       "[......................]   0%"},
      {{"encode", "--progress", "-k", "keys.txt", "a.txt", "b.txt"},
       "0/2 files  [...........]   0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    mv5test::Run r;
    r.program = mv5test::marvesk5();
    r.args = c.args;
    r.cwd = dir.path();
    r.columns = 30;
    Outcome shown = run_in_terminal(r);
    ASSERT_EQ(shown.status, 0) << shown.out;
    const std::vector<std::string> lines = drawn_lines(shown.out);
    ASSERT_FALSE(lines.empty()) << shown.out;
    EXPECT_EQ(lines.front(), c.first);
    for (const std::string& line : lines) EXPECT_LT(line.size(), 30u) << line;
    EXPECT_EQ(shown.out.find('\n'), std::string::npos);
  }
}

TEST(ProgressWidth, AnInterruptLeavesNoBarOnTheLine) {
  TempDir dir;
  dir.write("CONFIG.MV5", config_text(kUsual));
  dir.write("keys.txt", read_file(example("keys.txt")));
  std::string big;
  while (big.size() < (4u << 20)) big += read_file(example("logbook.txt"));
  dir.write("big.txt", big);
  // Standard output a pipe that nobody reads: the run waits in its writes, its bar shown, until
  // it is interrupted.
  ASSERT_EQ(::mkfifo(dir.file("out").c_str(), 0600), 0);
  const int reader = ::open(dir.file("out").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  mv5test::Run r;
  r.program = mv5test::marvesk5();
  r.args = {"encode", "--progress", "--stdout", "-k", "keys.txt", "big.txt"};
  r.cwd = dir.path();
  r.stdout_file = dir.file("out");
  r.signal = SIGINT;
  r.signal_once_shown = "\033[K";
  Outcome shown = run_in_terminal(r);
  ::close(reader);
  EXPECT_EQ(shown.status, 130);
  ASSERT_FALSE(drawn_lines(shown.out).empty()) << shown.out;
  // The bar was cleared: the terminal's line is empty again.
  ASSERT_GE(shown.out.size(), 4u);
  EXPECT_EQ(shown.out.substr(shown.out.size() - 4), "\r\033[K") << shown.out;
}

// Standard error on a pseudo-terminal of this test for the life of the object.
class ErrorOnTerminal {
 public:
  explicit ErrorOnTerminal(unsigned short columns) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = columns;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(slave_, STDERR_FILENO);
  }
  ~ErrorOnTerminal() {
    restore();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  ErrorOnTerminal(const ErrorOnTerminal&) = delete;
  ErrorOnTerminal& operator=(const ErrorOnTerminal&) = delete;
  bool ok() const { return saved_ >= 0; }
  void resize(unsigned short columns) const {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = columns;
    ::ioctl(slave_, TIOCSWINSZ, &ws);
  }
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string shown() const {
    std::string out;
    char buf[4096];
    for (ssize_t got; (got = ::read(master_, buf, sizeof buf)) > 0;) {
      out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  int saved_ = -1;
};

TEST(ProgressWidth, AWindowThatChangesIsFollowed) {
  struct sigaction before {};
  ::sigaction(SIGWINCH, nullptr, &before);
  std::string shown;
  {
    ErrorOnTerminal terminal(100);
    ASSERT_TRUE(terminal.ok());
    mv5::front::Reporter rep("marvesk5");
    mv5::front::Progress bar(rep, 1000);
    // The terminal of a session sends SIGWINCH to its foreground; this one has none.
    terminal.resize(30);
    ::raise(SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the redraw interval
    bar.update(500);
    bar.finish();
    terminal.restore();
    shown = terminal.shown();
  }
  const std::vector<std::string> lines = drawn_lines(shown);
  ASSERT_EQ(lines.size(), 2u) << shown;
  EXPECT_EQ(lines[0], "[........................]   0%  -- B/s  --:-- left");
  EXPECT_EQ(lines[1], "[###########...........]  50%");
  // The handler is given back when the bar ends.
  struct sigaction after {};
  ::sigaction(SIGWINCH, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
