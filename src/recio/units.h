// File units: a file connected by name, read as records by the line rules or written through a
// temporary output that replaces the named file at its close. The front ends connect them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "recio/errors.h"
#include "recio/lines.h"
#include "recio/safe_file.h"
#include "recio/transfer.h"

namespace mv5::recio {

enum class Direction : std::uint8_t { kRead, kWrite };

// A file connected to a unit: a record source when read, a record sink when written.
class FileUnit final : public RecordSource, public RecordSink {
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
  // Inline, so that a loop that knows it writes to a file unit pays no call per record.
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

}  // namespace mv5::recio
