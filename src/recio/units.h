// File units: a file connected by name, read as records by the line rules or written through a
// temporary output that replaces the named file at its close. The front ends connect them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "format.h"
#include "recio/errors.h"
#include "recio/lines.h"
#include "recio/safe_file.h"
#include "recio/transfer.h"

namespace mv5::recio {

enum class Direction : std::uint8_t { kRead, kWrite };

// A file connected to a unit: a record source when read, a record sink when written. The
// file-system rules (an output written beside its target, a private file) are safe_file's.
class FileUnit final : public RecordSource, public RecordSink, public PlacedSink {
 public:
  // Connect for reading: the named file, or standard input when the name stands for it. A failure
  // is a system error; the name is kept either way, for the reports.
  // With a limit, reading more than limit bytes fails with EFBIG and over_limit() tells.
  [[nodiscard]] IoResult connect_input(const std::string& name, Dash dash = Dash::kStandardStream,
                                       std::uint64_t limit = 0);
  // Connect for writing: a named file through a temporary file beside it (OutputFile::open,
  // under options), or standard output when the name stands for it. A failure is a system error.
  [[nodiscard]] IoResult connect_output(const std::string& name, Dash dash = Dash::kStandardStream,
                                        const OutputOptions& options = {});
  // Connect for writing a private file (OutputFile::open_private): EEXIST when it exists and
  // replace is not given.
  [[nodiscard]] IoResult connect_private(const std::string& name, bool replace);
  // End the connection. A unit written to puts out what it holds and puts a named file in place;
  // when that fails the named file stays as it was and no temporary file is left.
  [[nodiscard]] IoResult finish();
  // Drop what was written to the unit: the named file stays as it was.
  void abandon();
  // Put out the records written so far.
  [[nodiscard]] IoResult flush();
  // Read the lines, from the first on, through a source made over the file's own bytes (a tap
  // that watches them): call right after connect_input, before any record is read.
  template <typename MakeSource>
  void read_through(MakeSource make) {
    if (!connected || !source_) return;
    tap_ = make(static_cast<ByteSource&>(*source_));
    lines = std::make_unique<LineReader>(*tap_, LineRules::kFile);
  }

  bool is_connected() const { return connected; }
  Direction direction() const { return direction_; }
  // The name connected last, also after a failed connect or a finish.
  const std::string& name() const { return name_; }
  // The identity of the file read, once connected for reading.
  const FileId& id() const { return id_; }
  // The permission bits that an output made from the input may have at most: the regular file's
  // own (read, write), 0666 for anything else.
  mode_t input_permissions() const { return permissions_; }
  // The size in bytes of the regular file read, or -1 (not a regular file, not connected).
  std::int64_t input_size() const;
  // Whether the input read more than its limit, or became shorter while it was read.
  bool over_limit() const { return source_ && source_->over_limit(); }
  bool shrank() const { return source_ && source_->shrank(); }
  // Bytes read so far, and the number of the line last read (0 before the first).
  std::uint64_t offset() const { return lines ? lines->offset() : 0; }
  std::uint64_t line_number() const { return lines ? lines->line_number() : 0; }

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
  // What a record loop may drive itself (run/loop.h): the lines read, the bytes they are read
  // from and the buffer the records are written to, each null where the unit is not so
  // connected.
  LineReader* file_lines() { return connected ? lines.get() : nullptr; }
  FdSource* input_bytes() { return connected && lines ? source_.get() : nullptr; }
  BufferedSink* output_buffer() { return connected ? buffer.get() : nullptr; }
  [[nodiscard]] IoResult put_record(std::string_view record) override;
  // Put out bytes that are whole records, each already followed by its line end.
  [[nodiscard]] IoResult put_laid_out(std::string_view records) {
    if (!connected || !buffer)
      return {IoResult::Status::kError, kErrNotConnected, Category::kFileNotOpen};
    buffer->put(records);
    if (buffer->error() != 0) return IoResult::System(buffer->error());
    return IoResult::Ok();
  }
  // A regular file written, not opened to append, takes placed writes.
  PlacedSink* placed();
  [[nodiscard]] bool begin_placed(std::uint64_t& at) override;
  [[nodiscard]] IoResult put_placed(std::string_view bytes, std::uint64_t at) override;
  [[nodiscard]] IoResult end_placed(std::uint64_t end) override;

 private:
  // Drop any connection before a new one.
  void reset();

  std::string name_;
  Direction direction_ = Direction::kRead;
  FileId id_;
  mode_t permissions_ = 0666;
  std::unique_ptr<FdSource> source_;
  std::unique_ptr<ByteSource> tap_;  // reads from source_; the lines read from it when set
  std::unique_ptr<OutputFile> output_;
  // The names the record paths above use.
  bool connected = false;
  std::unique_ptr<LineReader> lines;
  std::unique_ptr<BufferedSink> buffer;
};

}  // namespace mv5::recio
