// File units connected by name: what they read and write, and where a failure leaves the files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "recio/units.h"
#include "recio_test_support.h"

namespace mv5::recio {
namespace {

using fixture::read_file;
using fixture::TempDir;
using fixture::write_file;
using Names = std::vector<std::string>;

TEST(RecioFileUnit, InputTellsItsSizeOffsetAndLine) {
  TempDir dir;
  write_file(dir / "in.txt", "one\r\ntwo\r\n");
  FileUnit in;
  ASSERT_TRUE(in.connect_input(dir / "in.txt").ok());
  EXPECT_TRUE(in.id() == file_id(dir / "in.txt"));
  // The size is in bytes with the line ends counted: 3 + 2 + 3 + 2 = 10. The offset reaches the
  // same number once the end has been read.
  EXPECT_EQ(in.input_size(), 10);
  std::string_view record;
  ASSERT_TRUE(in.next_record(record).ok());
  ASSERT_TRUE(in.next_record(record).ok());
  EXPECT_EQ(record, "two");
  EXPECT_EQ(in.line_number(), 2u);
  EXPECT_TRUE(in.next_record(record).at_end());
  EXPECT_EQ(in.offset(), 10u);
  ASSERT_TRUE(in.finish().ok());
  EXPECT_FALSE(in.is_connected());
  // Finishing forgets the size, and -1 stands for no size known.
  EXPECT_EQ(in.input_size(), -1);
  EXPECT_EQ(in.name(), dir / "in.txt") << "the name stays for the reports";
}

TEST(RecioFileUnit, FailedConnectIsASystemErrorAndKeepsTheName) {
  TempDir dir;
  FileUnit unit;
  IoResult r = unit.connect_input(dir / "missing");
  EXPECT_EQ(r.errno_value(), ENOENT);
  EXPECT_EQ(unit.name(), dir / "missing");
  EXPECT_FALSE(unit.is_connected());
  // Here the folder is missing, not just the file, and the name of the failed attempt still
  // replaces the earlier one.
  r = unit.connect_output(dir / "none/out.txt");
  EXPECT_EQ(r.errno_value(), ENOENT);
  EXPECT_EQ(unit.name(), dir / "none/out.txt");
  // A failed connect leaves nothing to write to, so the put gives the unit's own error number, not
  // the ENOENT from before.
  EXPECT_EQ(unit.put_record("x").number, kErrNotConnected);
}

TEST(RecioFileUnit, OutputReplacesItsFileOnlyAtFinish) {
  TempDir dir;
  write_file(dir / "out.txt", "old\r\n");
  {
    FileUnit out;
    ASSERT_TRUE(out.connect_output(dir / "out.txt").ok());
    ASSERT_TRUE(out.put_record("new").ok());
    // A flush sends the bytes on but does not touch the target; the finish below puts them in
    // place.
    ASSERT_TRUE(out.flush().ok());
    EXPECT_EQ(read_file(dir / "out.txt"), "old\r\n");
    ASSERT_TRUE(out.finish().ok());
    EXPECT_EQ(read_file(dir / "out.txt"), "new\r\n");
  }
  {
    FileUnit out;  // dropped, then dies without a finish
    ASSERT_TRUE(out.connect_output(dir / "out.txt").ok());
    ASSERT_TRUE(out.put_record("lost").ok());
  }
  EXPECT_EQ(read_file(dir / "out.txt"), "new\r\n");
  EXPECT_EQ(dir.list(), Names{"out.txt"});
}

TEST(RecioFileUnit, FinishOnAFullDeviceFails) {
  FileUnit out;
  ASSERT_TRUE(out.connect_output("/dev/full").ok());
  // The device opens like any other and fails on writing. The short record waits in a buffer, so
  // the put succeeds and the finish is the first to see ENOSPC.
  ASSERT_TRUE(out.put_record("record").ok());
  EXPECT_EQ(out.finish().errno_value(), ENOSPC);
  // Even a failed finish disconnects the unit.
  EXPECT_FALSE(out.is_connected());
}

TEST(RecioFileUnit, PrivateUnitWritesKeysReadableByTheOwnerAlone) {
  TempDir dir;
  FileUnit keys;
  ASSERT_TRUE(keys.connect_private(dir / "keys.txt", false).ok());
  ASSERT_TRUE(keys.put_record("         7").ok());
  ASSERT_TRUE(keys.finish().ok());
  EXPECT_EQ(read_file(dir / "keys.txt"), "         7\r\n");
  // The permissions are compared as a whole, so any bit for the group or others fails the test.
  EXPECT_EQ(std::filesystem::status(dir / "keys.txt").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // With false as the second argument an existing file is refused, and its contents stay as they
  // were.
  EXPECT_EQ(keys.connect_private(dir / "keys.txt", false).errno_value(), EEXIST);
  EXPECT_EQ(read_file(dir / "keys.txt"), "         7\r\n");
}

}  // namespace
}  // namespace mv5::recio
