// Units: the numbered connections of the classic dialogue (0 the console, 3 the key file, 5 the
// input, 6 the output, 9 the configuration), connecting them to files by name, and the operations
// that hold or end a run: pause, stop, the diagnostic line and the error report.
//
// A run ends by throwing front::Exit from stop() or error_report(); dialogue_main catches it and
// returns its status, so that every resource is released on the way (the temporary output
// removed, the key bank wiped).
#pragma once

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "recio/console.h"
#include "recio/errors.h"
#include "recio/transfer.h"
#include "recio/units.h"

namespace mv5::dialogue {

// One item of a diagnostic line: a text, or a 16-bit integer shown in 12 columns.
struct DiagItem {
  DiagItem(std::string_view t) : text(t) {}  // NOLINT: items read naturally as a braced list
  DiagItem(const char* t) : text(t) {}       // NOLINT
  DiagItem(std::int16_t v) : is_int(true), value(v) {}  // NOLINT
  std::string_view text;
  bool is_int = false;
  std::int16_t value = 0;
};

class Units {
 public:
  static constexpr int kConsole = 0;
  static constexpr int kKeyFile = 3;
  static constexpr int kInput = 5;
  static constexpr int kOutput = 6;
  static constexpr int kConfig = 9;

  explicit Units(recio::Console& console);
  recio::Console& console() { return console_; }

  // What connect() returns for an output named by the caller that is a file this run reads.
  static recio::IoResult file_read_by_run() {
    return {recio::IoResult::Status::kError, EEXIST, recio::Category::kFileInUse};
  }

  // Connect a unit to the named file: ok, the system's error (IoResult::System), or
  // file_read_by_run(). A blank name asks the user for one; a file that cannot be opened then, or
  // an output that is a file this run reads, is reported in one line and the name asked again, so
  // that a typed name always ends connected. The end of console input there ends the run with
  // the error report.
  [[nodiscard]] recio::IoResult connect(int unit, std::string_view name,
                                        recio::Direction direction);
  // Put out what was written and end the connection; a unit written to replaces its named file
  // here. A failure ends the run with the error report.
  void close(int unit);
  // Drop a written unit's temporary file; the named file stays as it was.
  void abandon(int unit);

  recio::RecordSource& source(int unit);
  recio::RecordSink& sink(int unit);
  // The file connected to a unit other than the console.
  recio::FileUnit& file(int unit);
  const std::string& file_name(int unit);
  // The size in bytes of the regular file read on a unit, or -1 (not a regular file, not read).
  std::int64_t input_size(int unit);
  // Whether the key file or configuration read on a unit was larger than its bound (it is then
  // not read further: files::kMaxKeyFileBytes, files::kMaxConfigBytes).
  bool over_limit(int unit);
  // Put out what the console holds; a console that could not be written ends the run with the
  // error report, so that a run whose screen fails never ends as if it had gone well.
  void require_console();

  // Hold the run until the user presses Return (the text, when given, shows instead of "Pause.").
  void pause(std::string_view text = {});
  // End the run: the stop text on its own line ("Stop - Program terminated." when none), and
  // front::Exit with `status`, or when it is not given 0 without a text and 1 with one. Status 0
  // puts a still connected output in place (as close() does); every other end drops its
  // temporary file, so the named output stays as it was.
  [[noreturn]] void stop(std::string_view text = {}, int status = -1);
  // One console line of text items and 16-bit integers in 12 columns.
  void diagnostic(std::initializer_list<DiagItem> items);
  // End the run with the report of a failure that has no continuation: exit status 2.
  [[noreturn]] void error_report(const recio::IoResult& failure, int unit);
  // A transfer without continuations: anything but success ends the run with the error report.
  void require(const recio::IoResult& result, int unit) {
    if (!result.ok()) error_report(result, unit);
  }

 private:
  int open(int unit, const std::string& name, recio::Direction direction);
  bool read_by_run(const recio::FileId& id) const;

  recio::Console& console_;
  recio::FileUnit units_[10];
  std::string console_name_ = "console";
  recio::FileId read_files_[4];  // the files this run has read: configuration, keys, input
  int read_count_ = 0;
};

}  // namespace mv5::dialogue
