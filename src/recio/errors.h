// Results of record I/O: every read, write, connection and close ends in one of these. Errors
// carry a stable number and the category under which the error report files them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mv5::recio {

// Categories of the error report, by their stable numbers.
enum class Category : std::uint8_t {
  kNone = 0,
  kHardData = 1,
  kDeviceName = 2,
  kOperation = 3,
  kFileSystem = 4,
  kDeviceOffline = 5,
  kLostFile = 6,
  kFileName = 7,
  kDeviceFull = 8,
  kUnknownDevice = 9,
  kFileNotFound = 10,
  kProtectedFile = 11,
  kFileInUse = 12,
  kFileNotOpen = 13,
  kDataFormat = 14,
  kLineTooLong = 15,
  kLocking = 16,
  kListDirected = 17,
  kBlocking = 18,
};

// The category's name as the error report shows it ("Data format").
std::string_view category_name(Category c);

// Error numbers of the record layouts. Errors from the operating system carry its errno instead.
inline constexpr int kErrLayout = 1250;         // a malformed layout, or an item of the wrong kind
inline constexpr int kErrField = 1251;          // over 36 characters, or out of a 16-bit range
inline constexpr int kErrConversion = 1274;     // not a sign and digits, or beyond 32 bits
inline constexpr int kErrEndOfFile = 1276;      // the data ended where a record was needed
inline constexpr int kErrCountTooLarge = 1277;  // a coded record's count above 512
inline constexpr int kErrNotConnected = 1278;   // a transfer on a unit that is not connected
inline constexpr int kErrShortCount = 1279;     // a coded line that ends inside its count

// What an IoResult's number is. The layout numbers (1250 and up) lie above every errno of the
// systems we build on, so the number itself tells which it is, whoever made the result.
enum class Origin : std::uint8_t {
  kNone,    // success: no number
  kEnd,     // the end of the data: kErrEndOfFile
  kLayout,  // an error number of the record layouts
  kSystem,  // an errno from the operating system
};

struct IoResult {
  enum class Status : std::uint8_t { kOk, kEnd, kError };
  Status status = Status::kOk;
  int number = 0;  // error number when kError; kErrEndOfFile when kEnd
  Category category = Category::kNone;

  [[nodiscard]] bool ok() const { return status == Status::kOk; }
  [[nodiscard]] bool at_end() const { return status == Status::kEnd; }
  [[nodiscard]] bool failed() const { return status == Status::kError; }
  [[nodiscard]] Origin origin() const;
  [[nodiscard]] bool is_system() const { return origin() == Origin::kSystem; }
  // The errno of a system error; 0 for success and for every other failure.
  [[nodiscard]] int errno_value() const { return is_system() ? number : 0; }

  static IoResult Ok() { return {}; }
  static IoResult End() { return {Status::kEnd, kErrEndOfFile, Category::kDataFormat}; }
  static IoResult Format(int number) { return {Status::kError, number, Category::kDataFormat}; }
  // An error of the operating system, filed under the category that its errno suggests.
  static IoResult System(int err);
};

// One plain sentence that explains an error number, for the last line of an error report.
std::string_view explain(int number);

// What went wrong, in a few words: the system's own text for its errors, explain() for the
// layout numbers and the end of the data; empty for success. Every front end words a failure
// through this, so that no number is read as the other kind.
std::string_view message(const IoResult& r);

// A name as messages show it: in single quotes, each control character as "?" (it would disturb
// the terminal).
std::string quoted_name(std::string_view name);

}  // namespace mv5::recio
