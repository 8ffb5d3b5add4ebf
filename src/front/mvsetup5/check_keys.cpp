/*
 * Tells whether a key file can be used, reading it with the library's own read_keys. The generator
 * kind comes from the configuration first, because it goes into that reading and the closing
 * sentence names its source. Warnings are passed on next, then a read error or a failed check of
 * the keys ends the run, and otherwise one line gives the number of keys and warnings.
 */
#include "front/mvsetup5/check_keys.h"

#include <unistd.h>

#include <vector>

#include "format.h"
#include "front/common/sources.h"
#include "marvesk5/marvesk5.h"

namespace mv5::setup {

int check_keys(front::Reporter& rep, const std::string& path) {
  // The configuration read as --check reads it; only its generator kind matters to the keys.
  front::ConfigFile conf;
  front::load_config("", conf);
  marvesk5::Settings settings;
  std::string kind_from = "CONFIG.MV5";
  if (conf.usable()) {
    settings.kind = conf.cfg.KIND;
  } else {
    kind_from = "generator kind 1 (no usable CONFIG.MV5 here)";
  }
  marvesk5::Keys keys;
  std::vector<marvesk5::KeyWarning> warnings;
  const marvesk5::Error e = marvesk5::read_keys(path, keys, settings, warnings);
  const std::string file = "key file " + front::quoted(path);
  // The warnings go out before the result is looked at, so that those gathered up to a failure are
  // still shown.
  for (const marvesk5::KeyWarning& w : warnings) rep.warning(w.message);
  switch (e.code) {
    case marvesk5::Code::kOk:
      break;
    case marvesk5::Code::kKeysRead:
      rep.fail(kExitStop, e.message,
               "a key stands right-aligned in columns 1-10; blanks count as zeros");
    default:
      rep.fail(kExitStop, e.message);
  }
  // A file can be read without error and still hold keys that fail this check.
  if (const marvesk5::Error few = keys.check(); !few.ok()) rep.fail(kExitStop, few.message);
  const std::string text =
      file + ": " + std::to_string(keys.size()) + " keys, " +
      (warnings.empty()       ? std::string("no warnings")
       : warnings.size() == 1 ? std::string("1 warning")
                              : std::to_string(warnings.size()) + " warnings") +
      " (resets as under " + kind_from + ")\n";
  front::put_standard_output(rep, text);
  return kExitNormal;
}

}  // namespace mv5::setup
