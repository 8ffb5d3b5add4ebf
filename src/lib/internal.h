// What the files of the library share and the interface does not show: the key bank's access,
// the making of errors, and the conversions between the interface's values and the core's.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "cipher/keybank.h"
#include "marvesk5/marvesk5.h"
#include "recio/errors.h"
#include "recio/lines.h"
#include "run/context.h"
#include "run/start.h"

namespace marvesk5 {

namespace cipher = mv5::cipher;
namespace files = mv5::files;
namespace recio = mv5::recio;
namespace run = mv5::run;
using recio::IoResult;

struct Keys::Bank {
  cipher::KeyBank bank;
};

struct Access {
  static const cipher::KeyBank& bank(const Keys& k) {
    static const cipher::KeyBank kEmpty;
    return k.bank_ ? k.bank_->bank : kEmpty;
  }
  static cipher::KeyBank& bank(Keys& k) {
    if (!k.bank_) k.bank_ = std::make_unique<Keys::Bank>();
    return k.bank_->bank;
  }
};

namespace detail {

// ---- Errors

// A name as messages show it: in single quotes, control characters as "?".
std::string quoted(std::string_view name);
// An error of code with its sentence, naming file.
Error failure(Code code, std::string message, std::string file = {});
// The same, with why the system or a record layout failed (and the line, when one did).
Error failure(Code code, const std::string& what, std::string file, const IoResult& r,
              std::uint64_t line = 0);
Error internal_failure(const char* what);

// Every entry point: an exception from a callback or a failed allocation becomes an Error.
template <typename F>
Error guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return internal_failure("out of memory");
  } catch (const std::exception& e) {
    return internal_failure(e.what());
  } catch (...) {
    return internal_failure("an unknown exception");
  }
}

// A file name as messages show it, or the standard stream's name for "-" under the dash rule.
std::string shown(const std::string& name, const Options& options, const char* standard);
// The same as the subject of a sentence: role and the name ("the input 'name'"), or the standard
// stream's name for "-" under the dash rule.
std::string subject(const std::string& name, const Options& options, const char* standard,
                    const char* role);
// The input of an in-memory form as messages show it, by options.name: "'name'", or "the input
// text" when it has none; and as the subject of a sentence ("the input 'name'").
std::string text_shown(const Options& options);
std::string text_subject(const Options& options);

// ---- Settings and files

files::Config to_config(const Settings& s);
Settings from_config(const files::Config& c);
Error settings_problems(const Settings& s);

// ---- The header

// Read a coded file's header line from in.
Error header_of(recio::RecordSource& in, const std::string& file, Header& out);
// The verdict on a header read, under the run's start.
Error header_verdict(const std::string& version, std::int32_t HASHIN, const run::RunStart& start,
                     const std::string& file, const std::string& shown);

// ---- The runs (run.cpp; check and inspection in check.cpp)

Error run_files(char MODE, const std::string& input, const std::string& output,
                const Settings& settings, const Keys& keys, const Options& options);
Error run_stream(char MODE, int in_fd, int out_fd, const Settings& settings, const Keys& keys,
                 const Options& options);
Error run_memory(char MODE, std::string_view text, std::string& result, const Settings& settings,
                 const Keys& keys, const Options& options);
Error run_inspect(const std::string& path, Inspection& out, const Options& options);
// Whether repair mends the first place where the coded file at path turns to noise, at its coded
// line `line`.
bool first_place_mends(const std::string& path, const Settings& settings, const Keys& keys,
                       const Options& options, std::uint64_t line);
// look_further: where the text turns to noise, also ask whether another reshuffle interval
// explains it (one more decode).
Error run_check(const std::string& path, const Settings& settings, const Keys& keys, Check& out,
                const Options& options, bool look_further = true);
Error run_inspect_text(std::string_view coded, Inspection& out, const Options& options);
Error run_check_text(std::string_view coded, const Settings& settings, const Keys& keys, Check& out,
                     const Options& options);

}  // namespace detail

}  // namespace marvesk5
