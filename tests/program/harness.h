// Running the built programs as a user would: through pipes or a pseudo-terminal, in a folder of
// their own, with exact standard output, standard error and exit status.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace mv5test {

struct Outcome {
  std::string out;  // standard output (or, through a terminal, everything the terminal showed)
  std::string err;  // standard error (empty through a terminal)
  int status = -1;  // exit status, or 128 + the signal that ended it
};

struct Run {
  std::string program;            // path of the executable
  std::vector<std::string> args;  // arguments after the program name
  std::string cwd;                // folder to run in; empty: the current one
  std::string input;              // standard input, closed after it
  bool no_stdin = false;          // standard input at once at its end (/dev/null)
  std::chrono::seconds timeout{60};
  // Send this signal once signal_when() holds (asked every millisecond while the program runs,
  // through pipes only); 0: none.
  int signal = 0;
  std::function<bool()> signal_when{};
  // Through a pseudo-terminal: send the signal once the terminal has shown this text.
  std::string signal_once_shown{};
  // Standard output to this file (opened for writing, "/dev/full" for one) instead of a pipe or
  // the terminal.
  std::string stdout_file{};
  // A limit on the size of every file the program writes (RLIMIT_FSIZE), in bytes; 0: none.
  long file_size_limit = 0;
  // Run as this user and group id (the tests must run as root for it); -1: as the tests run.
  int uid = -1;
  // The width of the pseudo-terminal of run_in_terminal.
  unsigned short columns = 80;
};

// The environment can run every program under a tool: MV5_TEST_WRAPPER holds the tool's words
// (for example "valgrind --error-exitcode=1 -q"), and MV5_TEST_TIMEOUT_SCALE multiplies every
// timeout for a tool that slows the program down.

// Whether the tests run as root: file modes then do not stop a program run as the tests run.
bool running_as_root();
// The user id a test can drop to so that file modes count (nobody), for Run::uid.
inline constexpr int kUnprivilegedUid = 65534;
// Whether a program run as uid can be started and can enter the folder (the build may lie where
// only root can reach it).
bool can_run_as(int uid, const std::string& program, const std::string& folder);

// Run through pipes.
Outcome run(const Run& r);
// Run in a pseudo-terminal; the input is typed line by line as the program reads.
Outcome run_in_terminal(const Run& r);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// The paths of the built programs and of the test data.
std::string marvesk5();
std::string mvsetup5();
std::string test_data(const std::string& name);
std::string example(const std::string& name);

// Remove every carriage return, for comparing console text line by line.
std::string without_cr(const std::string& s);

}  // namespace mv5test
