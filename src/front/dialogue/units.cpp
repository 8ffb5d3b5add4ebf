#include "front/dialogue/units.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "files/config.h"
#include "files/keys.h"
#include "format.h"
#include "front/common/messages.h"
#include "front/common/sources.h"
#include "recio/lines.h"
#include "recio/safe_file.h"

namespace mv5::dialogue {

using recio::BufferedSink;
using recio::Category;
using recio::Direction;
using recio::FdSource;
using recio::FileId;
using recio::IoResult;
using recio::LineReader;
using recio::LineRules;
using recio::OutputFile;

namespace {

constexpr std::string_view kStopText = "Stop - Program terminated.";
constexpr std::string_view kPauseText = "Pause.";
constexpr std::string_view kPausePrompt = "Please press <return> to continue.";
constexpr std::string_view kNamePrompt = " File name missing or blank - Please enter name ";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void append_right(std::string& out, long long v, int width) {
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), ' ');
  out += digits;
}

// A typed name as the console lines echo it: one too long for a line is cut, with "..." after.
std::string echoed(const std::string& name) {
  constexpr std::size_t kShown = 60;
  return name.size() <= kShown + 3 ? name : name.substr(0, kShown) + "...";
}

// The one-line report of a file that could not be used, for the name prompt.
std::string open_failure_line(const std::string& name, Direction direction, int err) {
  std::string line = " Cannot open \"" + echoed(name) + "\" for ";
  if (direction == Direction::kRead) {
    line += "reading: ";
    line += std::strerror(err);
  } else {
    line += "writing: ";
    line += front::output_failure_text(name, IoResult::System(err));
  }
  return line;
}

}  // namespace

Units::Units(recio::Console& console) : console_(console) {}

recio::FileUnit& Units::file(int unit) { return units_[unit < 0 || unit > 9 ? 1 : unit]; }

std::int64_t Units::input_size(int unit) {
  if (unit == kConsole) return -1;
  return file(unit).input_size();
}

bool Units::over_limit(int unit) { return unit != kConsole && file(unit).over_limit(); }

void Units::require_console() {
  console_.flush();
  if (console_.error() != 0) error_report(IoResult::System(console_.error()), kConsole);
}

const std::string& Units::file_name(int unit) {
  return unit == kConsole ? console_name_ : file(unit).name();
}

recio::RecordSource& Units::source(int unit) {
  if (unit == kConsole) return console_;
  return file(unit);
}

recio::RecordSink& Units::sink(int unit) {
  if (unit == kConsole) return console_;
  return file(unit);
}

bool Units::read_by_run(const recio::FileId& id) const {
  for (int i = 0; i < read_count_; ++i) {
    if (read_files_[i] == id) return true;
  }
  return false;
}

// Returns 0, an errno, or -1 when the output would be a file this run reads.
int Units::open(int unit, const std::string& name, Direction direction) {
  recio::FileUnit& f = file(unit);
  if (direction == Direction::kRead) {
    // Key files and configurations are small: a device that never ends must not be read for ever.
    std::uint64_t limit = 0;
    if (unit == kKeyFile) limit = files::kMaxKeyFileBytes;
    if (unit == kConfig) limit = files::kMaxConfigBytes;
    if (IoResult r = f.connect_input(name, recio::Dash::kFileName, limit); !r.ok()) return r.number;
    if (read_count_ < 4) read_files_[read_count_++] = f.id();
  } else {
    if (read_by_run(recio::file_id(name))) return -1;
    // A new output is never more open than the text it is made from.
    recio::OutputOptions placing;
    const recio::FileUnit& input = file(kInput);
    if (input.is_connected()) placing.new_file_permissions = input.input_permissions();
    if (IoResult r = f.connect_output(name, recio::Dash::kFileName, placing); !r.ok())
      return r.number;
  }
  return 0;
}

IoResult Units::connect(int unit, std::string_view name, Direction direction) {
  std::string_view given = trim(name);
  if (!given.empty()) {
    int err = open(unit, std::string(given), direction);
    if (err == 0) return IoResult::Ok();
    return err < 0 ? file_read_by_run() : IoResult::System(err);
  }
  for (;;) {
    (void)console_.put_record(kNamePrompt);
    console_.keep_line_open();
    std::string_view typed;
    IoResult r = console_.next_record(typed);
    require(r, kConsole);
    std::string typed_name(trim(typed));
    if (typed_name.empty()) continue;
    int err = open(unit, typed_name, direction);
    if (err == 0) return IoResult::Ok();
    if (err < 0) {
      (void)console_.put_record(" \"" + echoed(typed_name) +
                                "\" is a file this run reads; name another file for the output");
    } else {
      (void)console_.put_record(open_failure_line(typed_name, direction, err));
    }
  }
}

void Units::close(int unit) {
  if (IoResult r = file(unit).finish(); !r.ok()) error_report(r, unit);
}

void Units::abandon(int unit) { file(unit).abandon(); }

void Units::pause(std::string_view text) {
  console_.end_line();
  console_.write_text(text.empty() ? kPauseText : text);
  console_.end_line();
  console_.write_text(kPausePrompt);
  std::string_view typed;
  if (console_.read_pause_line(typed)) {
    // Each character typed before Return, up to a blank, shows the prompt once more, each time
    // on a new line.
    for (std::size_t i = 0; i < typed.size() && typed[i] != ' '; ++i) {
      console_.end_line();
      console_.write_text(kPausePrompt);
    }
  }
  console_.line_ended_by_user();
}

void Units::stop(std::string_view text, int status) {
  const int exit_status = status >= 0 ? status : (text.empty() ? 0 : 1);
  // Only the normal end keeps what was written. An output still connected then is put in place
  // as at its close, before the stop text, so that a failure there ends with the error report.
  if (exit_status != 0) {
    abandon(kOutput);
  } else {
    close(kOutput);
  }
  console_.end_line();
  console_.write_text(text.empty() ? kStopText : text);
  console_.end_line();
  console_.flush();
  // A normal end that the console could not show is no normal end.
  if (exit_status == 0 && console_.error() != 0) throw front::Exit{kExitError};
  throw front::Exit{exit_status};
}

void Units::diagnostic(std::initializer_list<DiagItem> items) {
  std::string& record = console_.scratch();
  record.assign(1, ' ');
  for (const DiagItem& item : items) {
    if (item.is_int) {
      append_right(record, item.value, 12);
    } else {
      record += item.text;
    }
  }
  (void)console_.put_record(record);
}

void Units::error_report(const recio::IoResult& failure, int unit) {
  // Whatever was written to the output stays out of the named file.
  for (int u : {kOutput}) abandon(u);
  std::uint64_t line = 0;
  if (unit == kConsole) {
    line = console_.line_number();
  } else {
    line = file(unit).line_number();
  }
  IoResult r = failure;
  if (r.at_end()) r = {IoResult::Status::kError, recio::kErrEndOfFile, Category::kDataFormat};
  std::string record = " ? Error: ";
  record += recio::category_name(r.category);
  record += " error in file ";
  record += file_name(unit);
  (void)console_.put_record(record);
  record = "   Error Code";
  append_right(record, r.number, 5);
  record += ", Status ";
  record += std::to_string(line);
  (void)console_.put_record(record);
  record = "   ";
  if (line > 0) record += "At line " + std::to_string(line) + ": ";
  record += recio::explain(r.number);
  (void)console_.put_record(record);
  console_.end_line();
  console_.flush();
  throw front::Exit{2};
}

}  // namespace mv5::dialogue
