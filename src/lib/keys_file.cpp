// The key bank from a named key file.
#include <string>
#include <vector>

#include "lib/internal.h"
#include "lib/job_file.h"
#include "lib/readers.h"
#include "recio/units.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace {

Error read_keys_linted(const std::string& path, Keys& out, const Settings* settings,
                       std::vector<KeyWarning>& warnings) {
  return guarded([&]() -> Error {
    empty_bank(out, warnings);
    recio::FileUnit unit;
    if (IoResult r = unit.connect_input(path, recio::Dash::kFileName, files::kMaxKeyFileBytes);
        !r.ok()) {
      return failure(Code::kKeysOpen, "cannot open key file " + quoted(path), path, r);
    }
    Error e = keys_from(
        unit, [&] { return unit.over_limit(); }, path, out, settings, warnings);
    if (e.ok()) out.origin = origin_of(path, unit.id());
    return e;
  });
}

}  // namespace

Error read_keys(const std::string& path, Keys& out) {
  std::vector<KeyWarning> unused;
  return read_keys_linted(path, out, nullptr, unused);
}

Error read_keys(const std::string& path, Keys& out, const Settings& settings,
                std::vector<KeyWarning>& warnings) {
  return read_keys_linted(path, out, &settings, warnings);
}

}  // namespace marvesk5
