// CONFIG.MV5: ten lines, each a value field followed by a 72-column text part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recio/transfer.h"

namespace mv5::files {

// The ten settings of CONFIG.MV5 and the two derived from the character range. A flag is on
// only when it holds the upper-case letter.
struct Config {
  std::int16_t KIND = 0;    // generator kind, line 1
  char KEYFIL = ' ';        // 'N': keys from the keyboard; anything else: a key file, line 2
  char TRANSP = ' ';        // 'Y': records are transposed, line 3
  std::int16_t LOCODE = 0;  // lowest code of the character range, line 4
  std::int16_t HICODE = 0;  // highest code, line 5
  char HEADER = ' ';        // 'Y': the coded file has a header line, line 6
  char HASHCK = ' ';        // 'Y': the hash count is computed and tested, line 7
  std::int16_t NSHUF = 0;   // reshuffle interval of the position table, line 8
  char ECHOIN = ' ';        // 'Y': records are echoed as read, line 9
  char ECHOUT = ' ';        // 'Y': records are echoed as written, line 10
  std::int16_t NRANGE = 0;  // HICODE - LOCODE + 1
  std::int16_t NRANG2 = 0;  // 2 * NRANGE
};

inline constexpr int kConfigLines = 10;
// A configuration is ten short lines: one larger than this many bytes is refused unread.
inline constexpr std::uint64_t kMaxConfigBytes = 1u << 20;
std::string config_too_large_text();

// The field that configuration line n (1..10) sets: its integer, or nullptr on a flag's line.
std::int16_t* config_int_field(Config& cfg, int n);
// Its one-character flag, or nullptr on an integer's line.
char* config_flag_field(Config& cfg, int n);

// Read configuration line n (1..10) with its layout into its field and REMARK.
[[nodiscard]] recio::IoResult read_config_line(int n, recio::RecordSource& source, Config& cfg,
                                               char REMARK[72]);
// Echo line n as the dialogue shows it: the value in the width it was read in, then
// the 72 characters of REMARK.
[[nodiscard]] recio::IoResult echo_config_line(int n, recio::RecordSink& sink, const Config& cfg,
                                               const char REMARK[72]);
// Write line n as the file holds it: the value in its field (right-aligned when three columns
// wide), then the 72 characters of REMARK.
[[nodiscard]] recio::IoResult write_config_line(int n, recio::RecordSink& sink, const Config& cfg,
                                                const char REMARK[72]);

// The outcome of reading the ten lines in a row.
struct ConfigReadResult {
  recio::IoResult io;  // ok when all ten were read
  int line = 0;        // the line that failed (1..10), 0 when none did
};
// Read lines 1..10 in order into cfg, without echo; REMARKS, when given, receives the text part
// of each line (REMARKS[0] for line 1). Stops at the first line that cannot be read.
ConfigReadResult read_config(recio::RecordSource& source, Config& cfg,
                             char (*REMARKS)[72] = nullptr);

// Set NRANGE and NRANG2 from the character range.
void derive_range(Config& cfg);

// A setting the record cipher cannot work with.
struct ConfigProblem {
  int line;          // the configuration line at fault
  std::string text;  // what is wrong, in a sentence
};
// Everything that makes a configuration unusable: a character range outside 0..255, empty, or
// holding a line-end code (10 or 13); a reshuffle interval of 0.
std::vector<ConfigProblem> config_problems(const Config& cfg);

// The user's own configuration file, where marvesk5 looks last and mvsetup5 --user writes:
// $XDG_CONFIG_HOME/marvesk5/CONFIG.MV5 when that variable holds an absolute path, else
// ~/.config/marvesk5/CONFIG.MV5; "" when neither variable tells where.
std::string user_config_file();

}  // namespace mv5::files
