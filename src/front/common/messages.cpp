/*
 * Puts the front ends' messages, status line and standard output on their descriptors, and words
 * the names and versions they mention. Messages pass through Reporter::line(), which either adds
 * them to a job's buffer or clears the status line and writes them to standard error. fail() and
 * usage() report first and then throw Exit, so code after them does not run.
 */
#include "front/common/messages.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "format.h"

namespace mv5::front {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // A write may take only part of the text, so the loop goes on with the rest; one interrupted
    // by a signal before writing anything is tried again.
    ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

void put_standard_output(Reporter& rep, std::string_view text) {
  if (write_all(STDOUT_FILENO, text)) return;
  // Saved at once, because later calls may change errno before it is put into words.
  const int err = errno;
  if (err == EPIPE) {
    // EPIPE is returned only when SIGPIPE did not end the process, so the default action is
    // restored before raising it. Should the signal be blocked, control goes on to the error
    // report below.
    std::signal(SIGPIPE, SIG_DFL);
    (void)std::raise(SIGPIPE);
  }
  if (marvesk5::standard_stream_closed(STDOUT_FILENO)) {
    rep.fail(kExitError, "cannot write standard output: it is closed",
             "give the program a standard output, /dev/null to discard what it says");
  }
  rep.fail(kExitError, std::string("cannot write standard output: ") + std::strerror(err));
}

void Reporter::line(std::string_view kind, std::string_view text) {
  if (buffer_ != nullptr) {
    *buffer_ += program_ + ": " + std::string(kind) + ": " + std::string(text) + "\n";
    return;
  }
  clear_status();
  // Built whole first, so that the line normally goes out in a single write.
  std::string out = program_;
  out += ": ";
  out += kind;
  out += ": ";
  out += text;
  out += '\n';
  (void)write_all(STDERR_FILENO, out);
}

void Reporter::error(std::string_view text) { line("error", text); }
void Reporter::hint(std::string_view text) { line("hint", text); }
void Reporter::notice(std::string_view text) { line("notice", text); }
void Reporter::warning(std::string_view text) { line("warning", text); }

void Reporter::fail(int status, std::string_view text, std::string_view hint_text) {
  error(text);
  if (!hint_text.empty()) hint(hint_text);
  throw Exit{status};
}

void Reporter::usage(std::string_view text) {
  error(text);
  hint("try '" + program_ + " --help' for more information");
  throw Exit{kExitUsage};
}

void Reporter::show_status(std::string_view line) {
  std::string out = "\r";
  out += line;
  // Erases from the cursor to the end of the line, or the tail of a longer earlier status would
  // remain.
  out += "\033[K";
  // Told before the line is drawn: a signal between the two then clears a line that may not be
  // there yet, which costs nothing, instead of leaving one that is.
  marvesk5::set_status_line_shown(true);
  status_shown_ = true;
  (void)write_all(STDERR_FILENO, out);
}

void Reporter::clear_status() {
  // With no status shown, no control codes reach standard error, which may be a file.
  if (!status_shown_) return;
  (void)write_all(STDERR_FILENO, "\r\033[K");
  status_shown_ = false;
  // Withdrawn only after the erasing, so a signal in between still finds the line marked as shown.
  marvesk5::set_status_line_shown(false);
}

std::string notice_line(const marvesk5::Notice& n) {
  std::string text(n.text);
  if (n.kind == marvesk5::NoticeKind::kRandj1ZeroSeed) {
    text +=
        " (JTEMP=" + std::to_string(n.position) + ", JSIZE=" + std::to_string(n.key_count) + ")";
  }
  return text;
}

std::string quoted(std::string_view name) { return marvesk5::quoted_name(name); }

std::string shown_input(std::string_view name) {
  // Only the exact name "-" means the stream; a file of that name given as "./-" is quoted like
  // any other.
  return name == "-" ? std::string("standard input") : quoted(name);
}

std::string shown_output(std::string_view name) {
  return name == "-" ? std::string("standard output") : quoted(name);
}

std::string the_input(std::string_view name) {
  return name == "-" ? std::string("standard input") : "the input " + quoted(name);
}

std::string the_output(std::string_view name) {
  return name == "-" ? std::string("standard output") : "the output " + quoted(name);
}

std::string version_text(std::string_view program) {
  std::string out(program);
  out += " (MARVESK5) ";
  out += marvesk5::version();
  out += "\nCoded files of the format ";
  out += marvesk5::format_version();
  out += ".\n";
  return out;
}

}  // namespace mv5::front
