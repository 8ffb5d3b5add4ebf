/*
 * Loads the configuration and key files into result structs instead of reporting to a user, and
 * words failures for output files. Each loader opens, records the file's identity, reads, then
 * notes whether the size limit was passed, returning early once a step fails.
 */
#include "front/common/sources.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "front/common/messages.h"
#include "recio/safe_file.h"
#include "recio/units.h"

namespace mv5::front {

std::string config_path(const std::string& path) {
  return path.empty() ? recio::find_config_file(".") : path;
}

void load_config(const std::string& path, ConfigFile& out) {
  out.path = config_path(path);
  recio::FileUnit unit;
  out.open_error =
      unit.connect_input(out.path, recio::Dash::kStandardStream, files::kMaxConfigBytes)
          .errno_value();
  if (out.open_error != 0) return;
  out.id = unit.id();
  out.read = files::read_config(unit, out.cfg, out.REMARKS);
  out.too_large = unit.over_limit();
  // After an incomplete read cfg may lack values, so it is neither tested nor derived from.
  if (out.too_large || !out.read.io.ok()) return;
  out.problems = files::config_problems(out.cfg);
  files::derive_range(out.cfg);
}

void load_keys(const std::string& path, cipher::KeyBank& bank, KeyFile& out) {
  out.path = path;
  recio::FileUnit unit;
  out.open_error =
      unit.connect_input(path, recio::Dash::kStandardStream, files::kMaxKeyFileBytes).errno_value();
  if (out.open_error != 0) return;
  out.id = unit.id();
  // Comes after the open check: a file that cannot be opened leaves the bank's count as it was.
  bank.NSIZE = 0;
  out.read = files::read_key_file(unit, bank);
  out.too_large = unit.over_limit();
}

std::string failure_text(const recio::IoResult& r) { return std::string(recio::message(r)); }

std::string output_failure_text(const std::string& name, int err, const std::string& reason) {
  // Only a positive err is taken as an errno; zero or negative falls back to reason.
  return err > 0 ? output_failure_text(name, recio::IoResult::System(err)) : reason;
}

std::string output_failure_text(const std::string& name, const recio::IoResult& r) {
  return recio::output_open_failure(name, r);
}

}  // namespace mv5::front
