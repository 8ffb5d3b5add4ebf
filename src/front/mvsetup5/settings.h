// The ten settings of CONFIG.MV5 as the setup tool presents them: a name, a one-line explanation,
// a default, the text part written beside each value, and what a value means to the program (the
// names and explanations are the core's, which the library shows too).
// Reading and writing the lines themselves is left to the core's configuration layouts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/config.h"
#include "files/config_text.h"
#include "recio/errors.h"
#include "recio/safe_file.h"

namespace mv5::setup {

using files::kSettings;
using files::Setting;

// The configuration written by --defaults, and the defaults offered in brackets.
files::Config default_config();

// The value of line n as an answer would be typed: "1", "Y", "32".
std::string value_text(const files::Config& cfg, int n);
// Line n as the program's echo of the configuration shows it, trailing blanks dropped.
std::string echo_line(const files::Config& cfg, int n);
// What the value of line n means to the program, as --check explains it.
std::string meaning(const files::Config& cfg, int n);

// Take a typed answer for line n into cfg (lines after n not yet answered): nothing when it is
// good, else why not. An empty answer takes the default.
std::optional<std::string> take_answer(files::Config& cfg, int n, std::string_view answer);

// Write cfg as a configuration file at path, put in place only when all is written, as options
// say (a file that stands there replaced or not).
[[nodiscard]] recio::IoResult write_config_file(const std::string& path, const files::Config& cfg,
                                                const recio::OutputOptions& options);

}  // namespace mv5::setup
