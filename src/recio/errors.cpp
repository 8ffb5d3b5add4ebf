/*
 * Turns the outcome of a transfer into what a report can show: a category and a few words.
 * IoResult::System() files an errno under a category and keeps the number; origin() later tells
 * from status and number which kind of result it is, and message() picks its text by that answer,
 * from explain() or the system's strerror.
 */
#include "recio/errors.h"

#include <cerrno>
#include <cstring>

namespace mv5::recio {

std::string_view category_name(Category c) {
  switch (c) {
    case Category::kNone:
      return "";
    case Category::kHardData:
      return "Hard data";
    case Category::kDeviceName:
      return "Device name";
    case Category::kOperation:
      return "Operation";
    case Category::kFileSystem:
      return "File system";
    case Category::kDeviceOffline:
      return "Device offline";
    case Category::kLostFile:
      return "Lost file";
    case Category::kFileName:
      return "File name";
    case Category::kDeviceFull:
      return "Device full";
    case Category::kUnknownDevice:
      return "Unknown device";
    case Category::kFileNotFound:
      return "File not found";
    case Category::kProtectedFile:
      return "Protected file";
    case Category::kFileInUse:
      return "File in use";
    case Category::kFileNotOpen:
      return "File not open";
    case Category::kDataFormat:
      return "Data format";
    case Category::kLineTooLong:
      return "Line too long";
    case Category::kLocking:
      return "Locking";
    case Category::kListDirected:
      return "List directed";
    case Category::kBlocking:
      return "Blocking";
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  return "";
}

IoResult IoResult::System(int err) {
  // An errno without a case below stays in this general category: EINVAL is filed under it, while
  // EROFS moves to kProtectedFile.
  Category c = Category::kFileSystem;
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      c = Category::kDeviceFull;
      break;
    case ENOENT:
      c = Category::kFileNotFound;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      c = Category::kProtectedFile;
      break;
    case EIO:
      c = Category::kHardData;
      break;
    case ENXIO:
    case ENODEV:
      c = Category::kUnknownDevice;
      break;
    case ENAMETOOLONG:
    case EISDIR:
    case ENOTDIR:
      c = Category::kFileName;
      break;
    case EBUSY:
    case ETXTBSY:
      c = Category::kFileInUse;
      break;
    case EBADF:
      c = Category::kFileNotOpen;
      break;
    default:
      break;
  }
  return {Status::kError, err, c};
}

Origin IoResult::origin() const {
  switch (status) {
    case Status::kOk:
      return Origin::kNone;
    case Status::kEnd:
      return Origin::kEnd;
    case Status::kError:
      break;
  }
  // The status is settled first because an end carries 1276, which this test alone would take for
  // a layout number. Among errors, 1274 gives kLayout and ENOENT kSystem.
  return number >= kErrLayout ? Origin::kLayout : Origin::kSystem;
}

std::string quoted_name(std::string_view name) {
  std::string out = "'";
  for (char c : name) {
    // Unsigned, so that bytes of 128 and up, as in UTF-8 names, do not count as below 32 where
    // char is signed; they pass unchanged, while a tab becomes "?".
    auto u = static_cast<unsigned char>(c);
    out += (u < 32 || u == 127) ? '?' : c;
  }
  return out + "'";
}

std::string_view message(const IoResult& r) {
  switch (r.origin()) {
    case Origin::kNone:
      return "";
    case Origin::kEnd:
      return explain(kErrEndOfFile);
    case Origin::kLayout:
      return explain(r.number);
    case Origin::kSystem:
      break;
  }
  // The view points into strerror's own storage, which a later strerror call may overwrite: a
  // caller that keeps the text must copy it.
  return std::strerror(r.number);
}

std::string_view explain(int number) {
  switch (number) {
    case kErrLayout:
      return "a record layout is malformed";
    case kErrField:
      return "a number field is too long, or its value is out of range";
    case kErrConversion:
      return "a number field holds something other than a number, or a number too large";
    case kErrEndOfFile:
      return "the file ends where another line was needed";
    case kErrCountTooLarge:
      return "a coded line's count is above 512";
    case kErrNotConnected:
      return "the file is not open";
    case kErrShortCount:
      return "a coded line ends inside its three-column count";
    default:
      return std::strerror(number);
  }
}

}  // namespace mv5::recio
