/*
 * Connects file units to POSIX descriptors, finishes their output and answers questions about
 * files. The name "-" selects standard input or output. Connecting and finishing return 0 or an
 * error number, so callers must check the result before using the unit.
 */
#include "front/common/io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mv5::front {

int connect_input(recio::FileUnit& unit, const std::string& name) {
  int fd = STDIN_FILENO;
  if (name != "-") {
    fd = recio::open_for_reading(name);
    // EIO stands in when errno is 0, since returning 0 would read as success.
    if (fd < 0) return errno != 0 ? errno : EIO;
  }
  unit.name = name;
  unit.direction = recio::Direction::kRead;
  unit.id = recio::file_id(fd);
  unit.source = std::make_unique<recio::FdSource>(fd, name != "-");
  unit.lines = std::make_unique<recio::LineReader>(*unit.source, recio::LineRules::kFile);
  unit.connected = true;
  return 0;
}

int connect_output(recio::FileUnit& unit, const std::string& name) {
  // Held locally until it is open, so a failed open leaves the unit unchanged.
  auto out = std::make_unique<recio::OutputFile>();
  if (name == "-") {
    out->adopt(STDOUT_FILENO);
  } else if (int err = out->open(name); err != 0) {
    return err;
  }
  unit.name = name;
  unit.direction = recio::Direction::kWrite;
  unit.output = std::move(out);
  unit.buffer = std::make_unique<recio::BufferedSink>(*unit.output, 1 << 16);
  unit.connected = true;
  return 0;
}

int finish_output(recio::FileUnit& unit) {
  if (!unit.connected || !unit.output) return 0;
  // Cleared before flushing, so a second call returns 0 without committing again, even after a
  // failure. A failed flush returns before commit().
  unit.connected = false;
  if (!unit.buffer->flush()) return unit.buffer->error() != 0 ? unit.buffer->error() : EIO;
  return unit.output->commit();
}

std::int64_t input_size(const recio::FileUnit& unit) {
  if (!unit.source) return -1;
  struct stat st;
  // Pipes and terminals have no meaningful st_size, so they give -1 too.
  if (::fstat(unit.source->fd(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::uint64_t input_offset(const recio::FileUnit& unit) {
  return unit.lines ? unit.lines->offset() : 0;
}

std::uint64_t input_line(const recio::FileUnit& unit) {
  return unit.lines ? unit.lines->line_number() : 0;
}

bool regular_file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

recio::FileId regular_file_id(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // Device and inode together identify the file whatever path led to it, so two hard links give
  // the same pair.
  return {st.st_dev, st.st_ino, true};
}

}  // namespace mv5::front
