// The console: keyboard lines in, records out through the carriage-control column.
//
// The first character of every record written to the console is not shown: a blank (or an
// empty record) moves to the start of a new line, and the rest of the record follows on it. The
// line then stays open, so that a prompt and whatever follows it share a line, until a console
// read, a pause or a stop ends it.
#pragma once

#include <string_view>

#include "recio/lines.h"
#include "recio/transfer.h"

namespace mv5::recio {

class Console final : public RecordSink, public RecordSource {
 public:
  Console(ByteSource& keyboard, ByteSink& screen);

  [[nodiscard]] IoResult put_record(std::string_view record) override;
  // Ends the open line (unless keep_line_open() was called just before), then reads one typed
  // line. At the end of the console input: IoResult::End().
  [[nodiscard]] IoResult next_record(std::string_view& record) override;

  // The next read is typed on the line of the last record written.
  void keep_line_open() { keep_open_ = true; }
  // If the line is open, end it.
  void end_line();
  // Write text on the current line, as the pause and stop texts are.
  void write_text(std::string_view text);
  // Read one typed line for the pause; false at the end of the console input. The line state
  // stays as it was: the pause takes the characters one at a time from the prompt's line.
  bool read_pause_line(std::string_view& line);
  void flush();
  // The user's Return ended the line on the screen.
  void line_ended_by_user() { open_ = false; }
  bool line_open() const { return open_; }
  // The first failed write to the screen (an errno), 0 when none failed.
  int error() const { return screen_.error(); }
  std::uint64_t line_number() const { return keyboard_.line_number(); }

 private:
  LineReader keyboard_;
  BufferedSink screen_;
  bool open_ = false;
  bool keep_open_ = false;
};

}  // namespace mv5::recio
