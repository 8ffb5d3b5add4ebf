// Helpers of the batch and setup tests: running a program or a shell script by name, and the
// files the tests write.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace mv5test {

inline Outcome run_program(const std::string& program, std::vector<std::string> args,
                           const std::string& cwd, std::string input = {}) {
  Run r;
  r.program = program;
  r.args = std::move(args);
  r.cwd = cwd;
  r.input = std::move(input);
  return run(r);
}

// Run a script with /bin/sh -c in cwd, through pipes (for pipelines and redirections).
inline Outcome run_shell(const std::string& script, const std::string& cwd) {
  return run_program("/bin/sh", {"-c", script}, cwd);
}

inline std::string shell_quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The permission bits of a file, or -1 when there is none.
inline int file_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

struct Settings {
  const char* name;
  int kind;
  char transp;
  int locode;
  int hicode;
  char header;
  char hashck;
  int nshuf;
};

// A configuration file in the layouts the program reads: one-column values in column 1,
// three-column values right-aligned in columns 1-3, each followed by its text part.
inline std::string config_text(const Settings& s, char keyfil = 'Y') {
  auto three = [](int v) {
    std::string t = std::to_string(v);
    return std::string(t.size() < 3 ? 3 - t.size() : 0, ' ') + t;
  };
  std::string out;
  out += std::to_string(s.kind) + " KIND\r\n";
  out += std::string(1, keyfil) + " KEYFIL\r\n";
  out += std::string(1, s.transp) + " TRANSP\r\n";
  out += three(s.locode) + " LOCODE\r\n";
  out += three(s.hicode) + " HICODE\r\n";
  out += std::string(1, s.header) + " HEADER\r\n";
  out += std::string(1, s.hashck) + " HASHCK\r\n";
  out += three(s.nshuf) + " NSHUF\r\n";
  out += "N ECHOIN\r\nN ECHOUT\r\n";
  return out;
}

// The usual settings: kind 1, transposition, range 32..126, header with hash count, NSHUF 7.
inline constexpr Settings kUsual = {"usual", 1, 'Y', 32, 126, 'Y', 'Y', 7};

// The dialogue's answers for one run with a key file.
inline std::string dialogue_answers(const std::string& keys, const char* direction,
                                    const std::string& in, const std::string& out) {
  return "\n" + keys + "\n" + direction + "\n" + in + "\n" + out + "\n";
}

}  // namespace mv5test
