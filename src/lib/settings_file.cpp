// Settings from a named CONFIG.MV5, or the one in a folder.
#include <cerrno>
#include <string>

#include "lib/internal.h"
#include "lib/job_file.h"
#include "lib/readers.h"
#include "recio/safe_file.h"
#include "recio/units.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

Error read_settings(const std::string& path, Settings& out) {
  return guarded([&]() -> Error {
    const std::string found = path.empty() ? recio::find_config_file(".") : path;
    recio::FileUnit unit;
    if (IoResult r = unit.connect_input(found, recio::Dash::kFileName, files::kMaxConfigBytes);
        !r.ok()) {
      Error e =
          failure(Code::kSettingsOpen, "cannot open configuration " + quoted(found), found, r);
      // None named and none in the folder: the folder is what lacks one.
      if (path.empty() && r.errno_value() == ENOENT) {
        e.message = "no configuration file CONFIG.MV5 in this folder";
      }
      return e;
    }
    Error e = settings_from(
        unit, [&] { return unit.over_limit(); }, found, out);
    if (e.code == Code::kOk || e.code == Code::kSettingsInvalid) {
      out.origin = origin_of(found, unit.id());
    }
    return e;
  });
}

std::string find_settings_file(const std::string& dir) { return recio::find_config_file(dir); }

}  // namespace marvesk5
