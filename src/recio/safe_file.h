// The file-system rules every front end shares: an output file is written beside its target and
// put in place only when the run ends normally, so that every other end (a stop, a refusal, an
// error, an interrupt) leaves the named file exactly as it was and no temporary file behind.
#pragma once

#include <sys/types.h>

#include <string>

#include "recio/lines.h"

namespace mv5::recio {

// The identity of a file, to refuse writing over a file that the run reads.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool valid = false;
  bool operator==(const FileId& o) const {
    return valid && o.valid && dev == o.dev && ino == o.ino;
  }
};

// The identity of the file a path names (links followed), or an invalid one when there is none.
FileId file_id(const std::string& path);
FileId file_id(int fd);

// Open a file for reading: a descriptor, or -1 with errno set. A directory is refused (EISDIR).
int open_for_reading(const std::string& path);

class OutputFile final : public ByteSink {
 public:
  OutputFile() = default;
  ~OutputFile() override { abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Open path for writing: 0, or an errno. A regular file, or one that does not exist yet, is
  // written to a temporary file in its directory (a symbolic link is followed to its target); a
  // device or a pipe is written directly.
  [[nodiscard]] int open(const std::string& path);
  // Write to an open descriptor that is not ours (standard output).
  void adopt(int fd);

  [[nodiscard]] bool write(const char* p, std::size_t n) override;

  // Put the written file in place of the target: 0, or an errno. The target keeps its mode; a
  // new file gets the mode a plain create gives.
  [[nodiscard]] int commit();
  // Remove the temporary file, if any; the target stays as it was.
  void abandon();

  bool is_open() const { return fd_ >= 0; }
  const std::string& target() const { return target_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool replacing_ = false;  // writing a temporary file that commit() renames
  std::string target_;      // the file to replace (links resolved)
  std::string temp_;
  mode_t mode_ = 0;
};

// Remove any temporary output and end the process with status 128 + the signal's number on
// SIGINT, SIGTERM and SIGHUP. SIGPIPE and SIGXFSZ are ignored: the write that meets a closed
// pipe or a file-size limit fails instead, and is reported.
void install_cleanup_handlers();

}  // namespace mv5::recio
