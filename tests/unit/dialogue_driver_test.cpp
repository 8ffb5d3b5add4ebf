// The run driver on an in-memory console: what the run context holds when a run has ended.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "front/common/messages.h"
#include "front/dialogue/dialogue.h"
#include "recio/console.h"
#include "recio/lines.h"

namespace mv5::run {
namespace {

using dialogue::run_dialogue;

// Runs in a fresh folder as the current directory, and goes back when it dies.
class InFolder {
 public:
  InFolder() {
    char tmpl[] = "/tmp/mv5driver-XXXXXX";
    path_ = ::mkdtemp(tmpl);
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) != nullptr) back_ = here;
    if (::chdir(path_.c_str()) != 0) path_.clear();
  }
  ~InFolder() {
    if (!back_.empty() && ::chdir(back_.c_str()) != 0) return;
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) return;
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
  std::string back_;
};

struct Ended {
  int status = -1;
  std::string screen;
};

Ended run_with(RunContext& ctx, const std::string& typed) {
  recio::StringSource keyboard(typed);
  recio::StringSink screen;
  recio::Console console(keyboard, screen);
  dialogue::Units units(console);
  Ended e;
  try {
    run_dialogue(ctx, units);
  } catch (const front::Exit& end) {
    e.status = end.status;
  }
  console.flush();
  e.screen = screen.data;
  return e;
}

const char* const kConfig = "1\r\nY\r\nY\r\n 32\r\n126\r\nY\r\nY\r\n  7\r\nN\r\nN\r\n";

// After the normal end every key of the bank is 0; the bank then holds the keys as the draws
// left them, not as they were entered, so this is the wrap-up's doing.
TEST(DialogueDriver, NormalEndLeavesEveryKeyAtZero) {
  InFolder f;
  ASSERT_TRUE(f.ok());
  f.write("CONFIG.MV5", kConfig);
  f.write("keys.txt", "        11\r\n        22\r\n        33\r\n        44\r\n");
  f.write("plain.txt", "some text to draw for\r\n");
  auto ctx = std::make_unique<RunContext>();
  Ended e = run_with(*ctx, "\nkeys.txt\nE\nplain.txt\ncoded.mv5\n");
  ASSERT_EQ(e.status, 0) << e.screen;
  EXPECT_EQ(ctx->bank.NSIZE, 4);
  EXPECT_EQ(ctx->MODE, 'E');
  EXPECT_EQ(ctx->NHASH, 110);
  for (int i = 0; i <= kMaxKeys; ++i) EXPECT_EQ(ctx->bank.KEYS[i], 0) << i;
}

// A run that stops before the records keeps the keys it was given, untouched by any draw.
TEST(DialogueDriver, StopBeforeTheRecordsMakesNoDraw) {
  InFolder f;
  ASSERT_TRUE(f.ok());
  f.write("CONFIG.MV5", kConfig);
  f.write("keys.txt", "        11\r\n        22\r\n        33\r\n        44\r\n");
  f.write("coded.mv5", " $MARVESK5 V6.2 APR-86;  HASHED=  7  $END HEADER\r\n");
  auto ctx = std::make_unique<RunContext>();
  Ended e = run_with(*ctx, "\nkeys.txt\nD\ncoded.mv5\nback.txt\n");
  EXPECT_EQ(e.status, 1) << e.screen;
  EXPECT_EQ(e.screen.substr(e.screen.size() - 5), "409\r\n");
  const std::int32_t keys[] = {0, 11, 22, 33, 44};
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(ctx->bank.KEYS[i], keys[i]) << i;
}

}  // namespace
}  // namespace mv5::run
