// Shared by the fault tests: a folder set up for a run of either front end, and the ways to run
// each of them on it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogue_support.h"
#include "harness.h"

namespace mv5test::faults {

// A folder with the example's CONFIG.MV5, its key file as keys.txt and a plain text.
class Folder {
 public:
  explicit Folder(const std::string& plain = "A plain line\r\nand another one\r\n",
                  const Settings& s = {}) {
    dir.write("CONFIG.MV5", config_text(s));
    dir.write("keys.txt", read_file(example("keys.txt")));
    dir.write("plain.txt", plain);
  }
  std::string path(const std::string& name) const { return dir.file(name); }

  // The dialogue through a pipe, answering the pause, the key file and the direction, then
  // each file name in turn.
  Outcome dialogue(char mode, const std::vector<std::string>& names, Run r = {}) const {
    std::string input = "\nkeys.txt\n";
    input += mode;
    input += '\n';
    for (const std::string& n : names) input += n + "\n";
    r.program = marvesk5();
    r.cwd = dir.path();
    r.input = input;
    return run(r);
  }
  // The batch command line: "encode" or "decode" and its arguments.
  Outcome batch(const std::vector<std::string>& args, Run r = {}) const {
    r.program = marvesk5();
    r.args = args;
    r.cwd = dir.path();
    r.no_stdin = r.input.empty();
    return run(r);
  }

  TempDir dir;
};

// The last n lines of a console, each without its CR LF.
inline std::vector<std::string> tail(const std::string& out, std::size_t n) {
  return last_lines(out, n);
}

// Whether the lines `want` stand one after another somewhere in the console.
inline bool shows(const std::string& out, const std::vector<std::string>& want) {
  const std::vector<std::string> lines = screen_lines(out);
  if (want.size() > lines.size()) return false;
  for (std::size_t i = 0; i + want.size() <= lines.size(); ++i) {
    bool all = true;
    for (std::size_t j = 0; j < want.size() && all; ++j) all = lines[i + j] == want[j];
    if (all) return true;
  }
  return false;
}

inline const std::string kNamePrompt = "File name missing or blank - Please enter name ";
inline const std::vector<std::string> kNormalEnd = {" ", "    *** End of Program MARVESK5 ***", "",
                                                    "Stop - Program terminated."};

// The log book over and over, to at least `bytes`: a text long enough that a run is still busy
// when a signal or a truncation comes, in any build.
inline std::string large_text(std::size_t bytes) {
  const std::string logbook = read_file(example("logbook.txt"));
  std::string text;
  text.reserve(bytes + logbook.size());
  while (text.size() < bytes) text += logbook;
  return text;
}

// True once the output's temporary file holds at least one full buffer: the record loop runs.
inline std::function<bool()> output_under_way(const TempDir& dir, const std::string& output) {
  return [&dir, output] {
    for (const std::string& name : dir.list()) {
      if (name.rfind("." + output + ".", 0) != 0) continue;
      struct stat st;
      if (::stat(dir.file(name).c_str(), &st) == 0 && st.st_size >= 65536) return true;
    }
    return false;
  };
}

}  // namespace mv5test::faults
