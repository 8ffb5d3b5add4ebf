/*
 * Pins the length of the version tag to 21 characters.
 */
#include <gtest/gtest.h>

#include "format.h"

TEST(Format, VersionTagIs21Characters) { EXPECT_EQ(mv5::VERSION.size(), 21u); }
