// Helpers for the dialogue tests: configuration and key files, a folder to run in, the console
// as screen lines, and snapshots of a folder to show that a failing run left it as it was.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace mv5test {

// The ten value fields of CONFIG.MV5, in file order, exactly as they stand in columns 1..n.
struct Settings {
  std::string KIND = "1";
  std::string KEYFIL = "Y";
  std::string TRANSP = "Y";
  std::string LOCODE = " 32";
  std::string HICODE = "126";
  std::string HEADER = "Y";
  std::string HASHCK = "Y";
  std::string NSHUF = "  7";
  std::string ECHOIN = "N";
  std::string ECHOUT = "N";

  std::array<std::string, 10> fields() const;
};

// CONFIG.MV5 text: each field followed by " " and a short remark naming it, CR LF after each line.
std::string config_text(const Settings& s);
// The console echo of config_text(s): each field, then its 72-column text part.
std::vector<std::string> config_echo(const Settings& s);

// A key file: one key per line, right-aligned in columns 1-10, CR LF line ends.
std::string key_file(const std::vector<std::int32_t>& keys);
// A key right-aligned in the ten columns of the key field, as typed at the keyboard.
std::string typed_key(std::int32_t key);

// Console output as screen lines: each line followed by CR LF (a pipe shows the program's bytes).
std::string screen(const std::vector<std::string>& lines);
// The console split into screen lines at CR LF; text after the last CR LF is kept as a last line.
std::vector<std::string> screen_lines(const std::string& out);
// The last n screen lines.
std::vector<std::string> last_lines(const std::string& out, std::size_t n);

// The lines of a file split at CR LF (every line of a written file ends with CR LF).
std::vector<std::string> file_lines(const std::string& bytes);
// Lines joined, each followed by CR LF.
std::string crlf(const std::vector<std::string>& lines);

// What a folder holds: name to bytes.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const TempDir& dir);

// The run ended with the error report: status 2, a report line "? Error: <category> error in
// file <file>", and the error number on the line after it. When before is given, it receives the
// screen lines before the report.
testing::AssertionResult ended_with_error_report(const Outcome& o, const std::string& category,
                                                 const std::string& file, int number,
                                                 std::vector<std::string>* before = nullptr);

// A folder with CONFIG.MV5 and the files a run needs, and the program run in it.
class Dialogue {
 public:
  explicit Dialogue(const Settings& s = {}) { dir.write("CONFIG.MV5", config_text(s)); }
  // Answers to the program's reads, one line each, through a pipe.
  Outcome answer(const std::vector<std::string>& lines) const;
  Outcome answer_in_terminal(const std::vector<std::string>& lines) const;

  // Encode `plain` (written to plain.txt) to coded.mv5 with the keys from keys.txt; the folder
  // must hold keys.txt and KEYFIL must not be "N".
  Outcome encode(const std::string& in = "plain.txt", const std::string& out = "coded.mv5") const;
  Outcome decode(const std::string& in = "coded.mv5", const std::string& out = "back.txt") const;

  TempDir dir;
};

// The line ends and screen marks of a pseudo-terminal: the terminal's output processing puts a
// CR before every LF the program writes, so the program's CR LF shows as CR CR LF, while the echo
// of a typed line ends with the terminal's own CR LF. A screen line that holds kTyped ends with
// the echo: the text before the mark is the program's, the text after it was typed.
inline constexpr char kTyped = '\x01';
std::string typed(const std::string& text);
std::string terminal_screen(const std::vector<std::string>& lines);

}  // namespace mv5test
