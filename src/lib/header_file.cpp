// The coded file's header read from a named file.
#include <string>

#include "lib/internal.h"
#include "recio/units.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

// ---- Header

Error read_header(const std::string& path, Header& out) {
  return guarded([&]() -> Error {
    out = Header{};
    recio::FileUnit unit;
    if (IoResult r = unit.connect_input(path, recio::Dash::kFileName); !r.ok()) {
      return failure(Code::kInputOpen, "cannot open the input " + quoted(path), path, r);
    }
    return header_of(unit, path, out);
  });
}

}  // namespace marvesk5
