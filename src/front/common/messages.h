// Messages of the command-line front ends: one line each on standard error, as
// "PROGRAM: error: ...", "PROGRAM: hint: ..." and "PROGRAM: notice: ...", and the one way a front
// end ends early (throwing Exit, so that every resource is released on the way out).
#pragma once

#include <string>
#include <string_view>

#include "format.h"
#include "marvesk5/marvesk5.h"

namespace mv5::front {

// Thrown to end the program with a status; main catches it.
struct Exit {
  int status;
};

class Reporter {
 public:
  explicit Reporter(std::string program) : program_(std::move(program)) {}
  // A reporter whose lines are kept in *buffer, for a job that runs beside others and shows its
  // messages in one piece when it ends.
  Reporter(std::string program, std::string* buffer)
      : program_(std::move(program)), buffer_(buffer) {}
  const std::string& program() const { return program_; }

  void error(std::string_view text);
  void hint(std::string_view text);
  void notice(std::string_view text);
  void warning(std::string_view text);
  // An error, a hint when given, then the end of the program with status.
  [[noreturn]] void fail(int status, std::string_view text, std::string_view hint_text = {});
  // A command line that cannot be used: the error, a hint to --help, status 64.
  [[noreturn]] void usage(std::string_view text);

  // A line kept at the bottom of a terminal (the progress bar), redrawn in place; every message
  // clears it first.
  void show_status(std::string_view line);
  void clear_status();

 private:
  void line(std::string_view kind, std::string_view text);

  std::string program_;
  std::string* buffer_ = nullptr;
  bool status_shown_ = false;
};

// A generator notice as a "notice:" line says it: its console line, and for a seed of zero the
// key chosen and the number of keys.
std::string notice_line(const marvesk5::Notice& n);

// A file name as messages show it: quoted, "standard input" or "standard output" for "-".
std::string quoted(std::string_view name);
std::string shown_input(std::string_view name);
std::string shown_output(std::string_view name);
// The same as the subject of a sentence: "the input 'name'", or "standard input" for "-".
std::string the_input(std::string_view name);
std::string the_output(std::string_view name);

// Write all of text to a descriptor; false on an error.
bool write_all(int fd, std::string_view text);
// Write all of text to standard output. A reader that closed the pipe ends the program by
// SIGPIPE, as a shell expects; any other failure ends it with status 2 and says why: "it is
// closed" for a standard output the process was given closed.
void put_standard_output(Reporter& rep, std::string_view text);

// The --version text in the usual form: name, package and version (the library's, the same for
// both programs), then the format it writes.
std::string version_text(std::string_view program);

}  // namespace mv5::front
