// Results as values: what a number is, and the words for it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "recio/errors.h"

namespace mv5::recio {
namespace {

TEST(RecioErrors, EachResultSaysWhatItsNumberIsAndIsWordedByIt) {
  struct Case {
    IoResult result;
    Origin origin;
    int errno_value;
    const char* message;
  };
  // The number of a result may be set while errno_value() stays 0, as for a layout error; the two
  // System results alone carry an errno value.
  const Case cases[] = {
      {IoResult::Ok(), Origin::kNone, 0, ""},
      {IoResult::End(), Origin::kEnd, 0, "the file ends where another line was needed"},
      {IoResult::Format(kErrCountTooLarge), Origin::kLayout, 0,
       "a coded line's count is above 512"},
      {{IoResult::Status::kError, kErrNotConnected, Category::kFileNotOpen},
       Origin::kLayout,
       0,
       "the file is not open"},
      {IoResult::System(ENOSPC), Origin::kSystem, ENOSPC, "No space left on device"},
      {IoResult::System(EEXIST), Origin::kSystem, EEXIST, "File exists"},
  };
  for (const Case& c : cases) {
    // The trace names the case by its message, so a failed check in the loop can be told from the
    // others.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.result.origin(), c.origin);
    // is_system() has to agree with origin() in both directions, so it is checked for results of
    // other origins too.
    EXPECT_EQ(c.result.is_system(), c.origin == Origin::kSystem);
    EXPECT_EQ(c.result.errno_value(), c.errno_value);
    EXPECT_EQ(std::string(message(c.result)), c.message);
  }
}

}  // namespace
}  // namespace mv5::recio
