// The worker pool on its own: every call of a batch made once, run() back only when all have
// returned, batches nested in calls, a call that throws, and a pool stopped with work done or
// never given any.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run/split/workers.h"

namespace mv5::run {
namespace {

struct PoolCase {
  const char* name;
  std::size_t threads;
  std::size_t calls;
};

class WorkersCase : public ::testing::TestWithParam<PoolCase> {};

TEST_P(WorkersCase, MakesEveryCallOnceAndReturnsWhenAllHaveReturned) {
  const PoolCase c = GetParam();
  Workers pool(c.threads);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::atomic<int>> made(c.calls);
    std::atomic<std::size_t> done{0};
    auto fn = [&](std::size_t k) {
      // Calls that take a while, so that run() has something to wait for.
      if (k % 3 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++made[k];
      ++done;
    };
    pool.run(c.calls, fn);
    EXPECT_EQ(done.load(), c.calls) << c.name;
    for (std::size_t k = 0; k < c.calls; ++k)
      EXPECT_EQ(made[k].load(), 1) << c.name << " call " << k;
  }
}

TEST_P(WorkersCase, CallsThatRunBatchesOfTheirOwnDoNotWaitForEachOther) {
  const PoolCase c = GetParam();
  Workers pool(c.threads);
  std::atomic<std::size_t> inner_calls{0};
  auto outer = [&](std::size_t) {
    auto inner = [&](std::size_t) { ++inner_calls; };
    pool.run(5, inner);
  };
  pool.run(c.calls, outer);
  EXPECT_EQ(inner_calls.load(), 5 * c.calls) << c.name;
}

TEST_P(WorkersCase, ACallThatThrowsIsThrownFromRunAfterTheOthersReturned) {
  const PoolCase c = GetParam();
  Workers pool(c.threads);
  // The caller's own call, one that a thread of the pool may make, and the last.
  for (std::size_t bad : {std::size_t{0}, c.calls / 2, c.calls - 1}) {
    std::atomic<std::size_t> returned{0};
    auto fn = [&](std::size_t k) {
      if (k == bad) throw std::runtime_error("call " + std::to_string(k) + " failed");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++returned;
    };
    try {
      pool.run(c.calls, fn);
      ADD_FAILURE() << c.name << ": nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "call " + std::to_string(bad) + " failed") << c.name;
    }
    EXPECT_EQ(returned.load(), c.calls - 1) << c.name << " bad call " << bad;
  }
  // The pool goes on serving.
  std::atomic<std::size_t> after{0};
  auto fn = [&](std::size_t) { ++after; };
  pool.run(c.calls, fn);
  EXPECT_EQ(after.load(), c.calls) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pools, WorkersCase,
                         ::testing::Values(PoolCase{"no threads at all", 0, 7},
                                           PoolCase{"one thread", 1, 7},
                                           PoolCase{"fewer threads than calls", 3, 40},
                                           PoolCase{"more threads than calls", 8, 3},
                                           PoolCase{"one call", 4, 1}),
                         [](const auto& p) {
                           std::string s = p.param.name;
                           for (char& ch : s) {
                             if (ch == ' ') ch = '_';
                           }
                           return s;
                         });

TEST(SplitWorkers, StopsWithItsThreadsIdleOrNeverUsed) {
  { Workers never_used(4); }
  Workers used(4);
  std::atomic<int> n{0};
  auto fn = [&](std::size_t) { ++n; };
  used.run(16, fn);
  EXPECT_EQ(n.load(), 16);
  // Leaving the scope joins the threads; a pool that did not stop would hang the test here.
}

TEST(SplitWorkers, AnEmptyBatchMakesNoCall) {
  Workers pool(2);
  int calls = 0;
  auto fn = [&](std::size_t) { ++calls; };
  pool.run(0, fn);
  EXPECT_EQ(calls, 0);
}

TEST(SplitWorkers, SpreadReturnsWhetherItsThreadsComeOrNot) {
  for (std::size_t threads : {0, 1, 4}) {
    Workers pool(threads);
    pool.spread();
    std::atomic<int> n{0};
    auto fn = [&](std::size_t) { ++n; };
    pool.run(9, fn);
    EXPECT_EQ(n.load(), 9) << threads << " threads";
  }
  // Every thread of the pool held by a batch of another caller: the caller makes the meetings in
  // the threads' place, and they wait no longer than the deadline (a hang would stop the test).
  Workers pool(3);
  std::atomic<bool> release{false};
  std::atomic<int> holding{0};
  auto hold = [&](std::size_t) {
    ++holding;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
  std::thread other([&] { pool.run(4, hold); });
  while (holding.load() < 4) std::this_thread::sleep_for(std::chrono::microseconds(100));
  pool.spread();
  release = true;
  other.join();
  EXPECT_EQ(holding.load(), 4);
}

}  // namespace
}  // namespace mv5::run
