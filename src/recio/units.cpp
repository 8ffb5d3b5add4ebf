/*
 * Connects a unit to one file at a time, for reading or for writing, and moves its bytes. Each
 * connect drops the previous connection, then builds a chain: a line reader over a descriptor
 * source, or a buffer over an output file. Written records collect in the buffer until a flush,
 * and finish() commits the output only if that flush succeeded. Placed writes bypass the buffer,
 * so they must run between begin_placed() and end_placed(), which bring buffer and file offset
 * back into step.
 */
#include "recio/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace mv5::recio {

IoResult FileUnit::put_record(std::string_view record) {
  if (!connected || !buffer)
    return {IoResult::Status::kError, kErrNotConnected, Category::kFileNotOpen};
  buffer->put(record);
  buffer->put(kLineEnd);
  // One check serves both puts, since the buffer keeps its error.
  if (buffer->error() != 0) return IoResult::System(buffer->error());
  return IoResult::Ok();
}

void FileUnit::reset() {
  abandon();
  // The reader goes before the source it refers to.
  lines.reset();
  source_.reset();
  id_ = {};
  permissions_ = 0666;
}

IoResult FileUnit::connect_input(const std::string& name, Dash dash, std::uint64_t limit) {
  reset();
  // Set before the open, so that a failed connect can still be reported by name.
  name_ = name;
  direction_ = Direction::kRead;
  InputFd in;
  if (IoResult r = open_input(name, dash, in); !r.ok()) return r;
  id_ = file_id(in.fd);
  struct stat st;
  // Execute bits are dropped: a mode of 0755 gives 0644. Pipes and terminals keep the 0666 from
  // reset().
  if (::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode)) permissions_ = st.st_mode & 0666;
  source_ = std::make_unique<FdSource>(in.fd, in.owned, limit);
  lines = std::make_unique<LineReader>(*source_, LineRules::kFile);
  connected = true;
  return IoResult::Ok();
}

IoResult FileUnit::connect_output(const std::string& name, Dash dash,
                                  const OutputOptions& options) {
  reset();
  name_ = name;
  direction_ = Direction::kWrite;
  auto out = std::make_unique<OutputFile>();
  if (is_standard_stream(name, dash)) {
    out->adopt(STDOUT_FILENO);
  } else if (IoResult r = out->open(name, options); !r.ok()) {
    return r;
  }
  output_ = std::move(out);
  buffer = std::make_unique<BufferedSink>(*output_, 1 << 16);
  connected = true;
  return IoResult::Ok();
}

IoResult FileUnit::connect_private(const std::string& name, bool replace) {
  reset();
  name_ = name;
  direction_ = Direction::kWrite;
  auto out = std::make_unique<OutputFile>();
  if (IoResult r = out->open_private(name, replace); !r.ok()) return r;
  output_ = std::move(out);
  buffer = std::make_unique<BufferedSink>(*output_, 1 << 16);
  connected = true;
  return IoResult::Ok();
}

IoResult FileUnit::flush() {
  if (!connected || !buffer)
    return {IoResult::Status::kError, kErrNotConnected, Category::kFileNotOpen};
  if (buffer->flush()) return IoResult::Ok();
  // EIO stands in when the buffer holds no error number, so a failed flush does not yield a system
  // error of 0.
  return IoResult::System(buffer->error() != 0 ? buffer->error() : EIO);
}

PlacedSink* FileUnit::placed() {
  if (!connected || direction_ != Direction::kWrite || !buffer || !output_) return nullptr;
  const int fd = output_->fd();
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // Writes to a file opened to append go to its end, wherever they are placed.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0) return nullptr;
  return this;
}

bool FileUnit::begin_placed(std::uint64_t& at) {
  // The flush comes first because the descriptor's offset does not count bytes still in the
  // buffer.
  if (placed() == nullptr || !buffer->flush()) return false;
  const off_t here = ::lseek(output_->fd(), 0, SEEK_CUR);
  if (here < 0) return false;
  at = static_cast<std::uint64_t>(here);
  return true;
}

IoResult FileUnit::put_placed(std::string_view bytes, std::uint64_t at) {
  const int fd = output_->fd();
  while (!bytes.empty()) {
    // pwrite leaves the file offset alone, so threads do not disturb each other. After a short
    // write the rest follows on: 60 of 100 bytes put at 1000 leaves 40 for 1060.
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (put < 0) {
      if (errno == EINTR) continue;
      return IoResult::System(errno);
    }
    if (put == 0) return IoResult::System(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(put));
    at += static_cast<std::uint64_t>(put);
  }
  return IoResult::Ok();
}

IoResult FileUnit::end_placed(std::uint64_t end) {
  std::uint64_t start = 0;
  // The offset is still where begin_placed() found it, so a start of 1000 and an end of 1500 count
  // 500 bytes.
  const off_t here = ::lseek(output_->fd(), 0, SEEK_CUR);
  if (here >= 0) start = static_cast<std::uint64_t>(here);
  if (::lseek(output_->fd(), static_cast<off_t>(end), SEEK_SET) < 0) return IoResult::System(errno);
  buffer->count_written(end - start);
  return IoResult::Ok();
}

IoResult FileUnit::finish() {
  if (!connected) return IoResult::Ok();
  if (direction_ == Direction::kRead) {
    connected = false;
    lines.reset();
    source_.reset();
    return IoResult::Ok();
  }
  IoResult r = flush();
  if (r.ok()) r = output_->commit();
  // Runs after success and failure alike, so the unit always ends up disconnected.
  abandon();
  return r;
}

void FileUnit::abandon() {
  if (output_) output_->abandon();
  buffer.reset();
  output_.reset();
  connected = false;
}

std::int64_t FileUnit::input_size() const {
  if (!connected || !source_) return -1;
  struct stat st;
  if (::fstat(source_->fd(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace mv5::recio
