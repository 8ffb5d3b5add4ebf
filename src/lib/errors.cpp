// The making of the library's errors.
#include <string>

#include "lib/internal.h"

namespace marvesk5 {

namespace detail {

// ---- Errors

std::string quoted(std::string_view name) { return recio::quoted_name(name); }

Error failure(Code code, std::string message, std::string file) {
  Error e;
  e.code = code;
  e.message = std::move(message);
  e.file = std::move(file);
  return e;
}

// The same, with why the system or a record layout failed.
Error failure(Code code, const std::string& what, std::string file, const IoResult& r,
              std::uint64_t line) {
  // The message starts empty because it is composed below, once the reason is known.
  Error e = failure(code, {}, std::move(file));
  e.detail_kind = r.is_system() ? Detail::kSystem : Detail::kRecord;
  e.detail = r.number;
  e.reason = std::string(recio::message(r));
  e.line = line;
  e.message = what;
  if (line != 0) e.message += " line " + std::to_string(line);
  e.message += ": " + e.reason;
  return e;
}

// Called from the catch clauses of guarded, which know no file name, so the error's file stays
// empty.
Error internal_failure(const char* what) {
  return failure(Code::kInternal, std::string("unexpected failure: ") + what);
}

// Without the dash rule, "-" is an ordinary file name and comes back in quotes.
std::string shown(const std::string& name, const Options& options, const char* standard) {
  return options.dash_is_standard && name == "-" ? std::string(standard) : quoted(name);
}

// The role is dropped for a standard stream, whose name already reads as a subject.
std::string subject(const std::string& name, const Options& options, const char* standard,
                    const char* role) {
  return options.dash_is_standard && name == "-" ? std::string(standard)
                                                 : role + (" " + quoted(name));
}

std::string text_shown(const Options& options) {
  return options.name.empty() ? std::string("the input text") : quoted(options.name);
}

std::string text_subject(const Options& options) {
  return options.name.empty() ? std::string("the input text") : "the input " + quoted(options.name);
}

}  // namespace detail

std::string quoted_name(std::string_view name) { return recio::quoted_name(name); }

}  // namespace marvesk5
