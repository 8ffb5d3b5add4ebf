#include "recio/console.h"

namespace mv5::recio {

Console::Console(ByteSource& keyboard, ByteSink& screen)
    : keyboard_(keyboard, LineRules::kConsole, 4096), screen_(screen, 1 << 15) {}

IoResult Console::put_record(std::string_view record) {
  // Every record starts a new line: the carriage-control column is blank in all our layouts.
  screen_.put("\r\n");
  if (!record.empty()) screen_.put(record.substr(1));
  open_ = true;
  // A screen that cannot be written (a full disk behind a redirection) fails the transfer, so
  // that the run never ends as if it had gone well.
  if (screen_.error() != 0) return IoResult::System(screen_.error());
  return IoResult::Ok();
}

void Console::end_line() {
  if (!open_) return;
  screen_.put("\r\n");
  open_ = false;
}

void Console::write_text(std::string_view text) {
  screen_.put(text);
  open_ = true;
}

void Console::flush() { (void)screen_.flush(); }

IoResult Console::next_record(std::string_view& record) {
  if (keep_open_) {
    keep_open_ = false;
  } else {
    end_line();
  }
  flush();
  // Return, typed after the answer, ends the line on the screen.
  open_ = false;
  switch (keyboard_.next()) {
    case LineReader::Status::kOk:
      record = keyboard_.line();
      return IoResult::Ok();
    case LineReader::Status::kEnd:
      return IoResult::End();
    case LineReader::Status::kError:
      return IoResult::System(keyboard_.error());
  }
  return IoResult::End();
}

bool Console::read_pause_line(std::string_view& line) {
  flush();
  if (keyboard_.next() != LineReader::Status::kOk) return false;
  line = keyboard_.line();
  return true;
}

}  // namespace mv5::recio
