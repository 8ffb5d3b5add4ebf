// Units: the numbered connections of a run (0 the console, 3 the key file, 5 the input, 6 the
// output, 9 the configuration), connecting them to files by name, and the operations that hold
// or end a run: pause, stop, the diagnostic line and the error report.
//
// A run ends by throwing RunEnd from stop() or error_report(); the front end catches it and
// returns its status from main, so that every resource is released on the way (the temporary
// output removed, the key bank wiped).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "recio/console.h"
#include "recio/errors.h"
#include "recio/lines.h"
#include "recio/safe_file.h"
#include "recio/transfer.h"

namespace mv5::recio {

struct RunEnd {
  int status;
};

enum class Direction : std::uint8_t { kRead, kWrite };

// One item of a diagnostic line: a text, or a 16-bit integer shown in 12 columns.
struct DiagItem {
  DiagItem(std::string_view t) : text(t) {}  // NOLINT: items read naturally as a braced list
  DiagItem(const char* t) : text(t) {}       // NOLINT
  DiagItem(std::int16_t v) : is_int(true), value(v) {}  // NOLINT
  std::string_view text;
  bool is_int = false;
  std::int16_t value = 0;
};

// A file connected to a unit: a record source when read, a record sink when written.
class FileUnit final : public RecordSource, public InPlaceSink {
 public:
  [[nodiscard]] IoResult next_record(std::string_view& record) override {
    if (!connected || !lines)
      return {IoResult::Status::kError, kErrNotConnected, Category::kFileNotOpen};
    switch (lines->next()) {
      case LineReader::Status::kOk:
        record = lines->line();
        return IoResult::Ok();
      case LineReader::Status::kEnd:
        return IoResult::End();
      case LineReader::Status::kError:
        return IoResult::System(lines->error());
    }
    return IoResult::End();
  }
  [[nodiscard]] IoResult put_record(std::string_view record) override;
  bool takes_laid_out_records() const override { return connected && buffer != nullptr; }
  [[nodiscard]] IoResult put_laid_out(std::string_view records) override {
    if (!connected || !buffer)
      return {IoResult::Status::kError, kErrNotConnected, Category::kFileNotOpen};
    buffer->put(records);
    if (buffer->error() != 0) return IoResult::System(buffer->error());
    return IoResult::Ok();
  }
  char* room(std::size_t n) override {
    // Two bytes more for the line end.
    return connected && buffer ? buffer->room(n + 2) : nullptr;
  }
  [[nodiscard]] IoResult put_room(std::size_t size) override {
    if (!connected || !buffer)
      return {IoResult::Status::kError, kErrNotConnected, Category::kFileNotOpen};
    // room() kept two bytes for the line end.
    char* const at = buffer->room(0);
    if (at == nullptr) return IoResult::System(buffer->error());
    at[size] = '\r';
    at[size + 1] = '\n';
    buffer->commit(size + 2);
    return IoResult::Ok();
  }

  std::string name;
  Direction direction = Direction::kRead;
  bool connected = false;
  FileId id;
  std::unique_ptr<FdSource> source;
  std::unique_ptr<LineReader> lines;
  std::unique_ptr<OutputFile> output;
  std::unique_ptr<BufferedSink> buffer;
};

class Units {
 public:
  static constexpr int kConsole = 0;
  static constexpr int kKeyFile = 3;
  static constexpr int kInput = 5;
  static constexpr int kOutput = 6;
  static constexpr int kConfig = 9;

  explicit Units(Console& console);
  Console& console() { return console_; }

  // Connect a unit to the named file: the connection status, 0 or a positive error number. A
  // blank name asks the user for one; a file that cannot be opened then, or an output that is a
  // file this run reads, is reported in one line and the name asked again, so that a typed name
  // always ends connected. The end of console input there ends the run with the error report.
  [[nodiscard]] std::int16_t connect(int unit, std::string_view name, Direction direction);
  // Put out what was written and end the connection; a unit written to replaces its named file
  // here. A failure ends the run with the error report.
  void close(int unit);
  // Drop a written unit's temporary file; the named file stays as it was.
  void abandon(int unit);

  RecordSource& source(int unit);
  RecordSink& sink(int unit);
  const std::string& file_name(int unit);
  // The size in bytes of the regular file read on a unit, or -1 (not a regular file, not read).
  std::int64_t input_size(int unit);

  // Hold the run until the user presses Return (the text, when given, shows instead of "Pause.").
  void pause(std::string_view text = {});
  // End the run: the stop text on its own line ("Stop - Program terminated." when none), and
  // RunEnd with `status`, or when it is not given 0 without a text and 1 with one. Status 0
  // puts a still connected output in place (as close() does); every other end drops its
  // temporary file, so the named output stays as it was.
  [[noreturn]] void stop(std::string_view text = {}, int status = -1);
  // One console line of text items and 16-bit integers in 12 columns.
  void diagnostic(std::initializer_list<DiagItem> items);
  // End the run with the report of a failure that has no continuation: exit status 2.
  [[noreturn]] void error_report(const IoResult& failure, int unit);
  // A transfer without continuations: anything but success ends the run with the error report.
  void require(const IoResult& result, int unit) {
    if (!result.ok()) error_report(result, unit);
  }

 private:
  FileUnit& file(int unit);
  int open(FileUnit& f, const std::string& name, Direction direction);
  bool read_by_run(const FileId& id) const;

  Console& console_;
  FileUnit units_[10];
  std::string console_name_ = "console";
  FileId read_files_[4];  // the files this run has read: configuration, keys, input
  int read_count_ = 0;
};

}  // namespace mv5::recio
