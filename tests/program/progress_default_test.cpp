// The progress bar without --progress: on a terminal it is drawn once a run (or recover's search)
// has taken a second, and a shorter run draws nothing at all; -q and --no-progress show none. The
// long runs are made long by a pipe for standard output that is read only after a while, so that
// no test depends on how fast the machine is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "batch_support.h"
#include "front/common/messages.h"
#include "front/common/progress.h"
#include "harness.h"

using namespace mv5test;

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

class ProgressDefault : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("CONFIG.MV5", config_text(kUsual));
    dir.write("keys.txt", read_file(example("keys.txt")));
    dir.write("short.txt", read_file(example("logbook.txt")));
    dir.write("other.txt", read_file(example("logbook.txt")));
  }
  // A run in a terminal, its standard output to a pipe left unread for `held` first, so that
  // the run waits that long in its writes.
  Outcome held_in_terminal(const std::vector<std::string>& args, std::chrono::milliseconds held) {
    const std::string fifo = dir.file("out.fifo");
    ::unlink(fifo.c_str());
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader, 0);
    std::atomic<bool> ended{false};
    std::thread drain([&] {
      std::this_thread::sleep_for(held);
      char buf[1 << 16];
      while (!ended.load()) {
        pollfd p{reader, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) (void)::read(reader, buf, sizeof buf);
      }
      while (::read(reader, buf, sizeof buf) > 0) {
      }
    });
    mv5test::Run r;
    r.program = mv5test::marvesk5();
    r.args = args;
    r.cwd = dir.path();
    r.stdout_file = fifo;
    Outcome o = run_in_terminal(r);
    ended = true;
    drain.join();
    ::close(reader);
    return o;
  }
  TempDir dir;
};

TEST_F(ProgressDefault, AShortRunInATerminalDrawsNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"encode", "-k", "keys.txt", "short.txt"},
        {"encode", "-k", "keys.txt", "-j", "2", "--output-dir", "many", "short.txt", "other.txt"},
        {"decode", "-k", "keys.txt", "-o", "back.txt", "short.txt.mv5"}}) {
    SCOPED_TRACE(args[3]);
    mv5test::Run r;
    r.program = mv5test::marvesk5();
    r.args = args;
    r.cwd = dir.path();
    Outcome o = run_in_terminal(r);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_EQ(dir.read("back.txt"), dir.read("short.txt"));

  // recover's search too, which says what it found and draws nothing; --progress draws at once.
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "--progress" : "by default");
    mv5test::Run r;
    r.program = mv5test::marvesk5();
    r.args = {"recover", "-k", "keys.txt", "short.txt.mv5"};
    if (forced) r.args.insert(r.args.begin() + 1, "--progress");
    r.cwd = dir.path();
    Outcome o = run_in_terminal(r);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("\rsearching: ", 0) == 0, forced) << o.out;
    EXPECT_EQ(o.out.find("\033[K") != std::string::npos, forced) << o.out;
    EXPECT_NE(o.out.find("settings found: KIND 1"), std::string::npos) << o.out;
  }
}

TEST_F(ProgressDefault, ALongRunInATerminalShowsTheBarAfterASecond) {
  std::string big;
  while (big.size() < (4u << 20)) big += read_file(example("logbook.txt"));
  dir.write("big.txt", big);
  const std::chrono::milliseconds held(1100);
  const auto start = std::chrono::steady_clock::now();
  Outcome shown =
      held_in_terminal({"encode", "--threads", "1", "--stdout", "-k", "keys.txt", "big.txt"}, held);
  EXPECT_GE(std::chrono::steady_clock::now() - start, held);
  EXPECT_EQ(shown.status, 0);
  const std::vector<std::string> lines = drawn_lines(shown.out);
  ASSERT_FALSE(lines.empty()) << shown.out;
  // Never the bar of a run just begun: the first one drawn is past the first second.
  EXPECT_EQ(lines[0].find("--:-- left"), std::string::npos) << lines[0];
  ASSERT_GE(shown.out.size(), 4u);
  EXPECT_EQ(shown.out.substr(shown.out.size() - 4), "\r\033[K") << shown.out;
  EXPECT_EQ(shown.out.find('\n'), std::string::npos);

  // -q and --no-progress show none, however long the run; --progress shows it even with -q.
  for (const char* off : {"-q", "--no-progress"}) {
    SCOPED_TRACE(off);
    Outcome none = held_in_terminal({"encode", off, "--stdout", "-k", "keys.txt", "big.txt"}, held);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
  }
  mv5test::Run r;
  r.program = mv5test::marvesk5();
  r.args = {"encode", "-q", "--progress", "-k", "keys.txt", "-o", "forced.mv5", "short.txt"};
  r.cwd = dir.path();
  Outcome forced = run_in_terminal(r);
  EXPECT_EQ(forced.status, 0);
  const std::string first = "\r[........................]   0%  -- B/s  --:-- left\033[K";
  EXPECT_EQ(forced.out.substr(0, first.size()), first) << forced.out;
}

// The bar itself: before its delay nothing is drawn, and nothing is cleared either.
TEST(ProgressDelay, NothingIsDrawnBeforeTheDelayAndNothingCleared) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(fds[1], STDERR_FILENO);
  {
    mv5::front::Reporter rep("marvesk5");
    mv5::front::Progress bar(rep, 1000, std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the redraw interval
    bar.update(500);
    bar.finish();
  }
  {
    mv5::front::Reporter rep("marvesk5");
    mv5::front::Progress bar(rep, 1000, 4, std::chrono::milliseconds(100));
    bar.update(100, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    bar.update(500, 2);
    bar.finish();
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fds[1]);
  std::string shown;
  char buf[4096];
  for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) > 0;) {
    shown.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  const std::vector<std::string> lines = drawn_lines(shown);
  ASSERT_EQ(lines.size(), 1u) << shown;
  EXPECT_EQ(lines[0].substr(0, 44), "2/4 files  [############............]  50%  ");
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
}

}  // namespace
