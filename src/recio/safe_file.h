// The file-system rules every front end shares: an output file is written beside its target and
// put in place only when the run ends normally, so that every other end (a stop, a refusal, an
// error, an interrupt) leaves the named file exactly as it was and no temporary file behind; an
// output is never one of the files the run reads; a private file (a key file) is readable by
// its owner alone and never half written. The rules return values; the front ends word them.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "recio/errors.h"
#include "recio/lines.h"

namespace mv5::recio {

// ---- Names and identities

// How a name of "-" is taken: the command lines' standard input or output, or a file named "-"
// (the dialogue takes every typed name as a file's).
enum class Dash : std::uint8_t { kStandardStream, kFileName };

// Whether name stands for standard input or output under dash.
inline bool is_standard_stream(const std::string& name, Dash dash) {
  return dash == Dash::kStandardStream && name == "-";
}

// The folder that holds path: "." for a bare name, "/" for a name in the root.
std::string directory_of(const std::string& path);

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

// The name of the configuration file in `dir`: CONFIG.MV5 itself when it is there, else the
// first name that equals it but for letter case, else CONFIG.MV5 (safe_file_lookup.cpp).
std::string find_config_file(const std::string& dir = ".");
FileId file_id(int fd);
// The same, for a regular file only: anything else (a device, a pipe) gives an invalid one.
FileId regular_file_id(const std::string& path);
FileId regular_file_id(int fd);
// The same, for a file that a run could read back what it writes to it: a regular file or a
// named pipe. A terminal, another device or a socket gives an invalid one: its two ends are
// ways in and out, and written to, it gives nothing back to the reader.
FileId looping_file_id(const std::string& path);
FileId looping_file_id(int fd);
// Whether a path names an existing regular file (links followed).
bool regular_file_exists(const std::string& path);

// ---- Inputs

// Open a file for reading: a descriptor, or -1 with errno set. A directory is refused (EISDIR).
int open_for_reading(const std::string& path);

// An input opened by open_input: its descriptor, and whether it is ours to close.
struct InputFd {
  int fd = -1;
  bool owned = false;
};
// Open an input: the named file, or standard input when the name stands for it. Fails only
// with a system error.
[[nodiscard]] IoResult open_input(const std::string& name, Dash dash, InputFd& in);

// ---- Outputs

// The files a run reads, by identity: an output must be none of them.
struct ReadFiles {
  FileId input;
  FileId keys;
  FileId config;
};

// What forbids writing an output, in the order it is tested.
enum class OutputRefusal : std::uint8_t {
  kNone,
  kIsInput,
  kIsKeyFile,
  kIsConfig,
  kExists,
  kNotRegular,    // a device, a pipe, a socket, a folder (or a link, where links are not followed)
  kStickyFolder,  // another user's file in a folder with the sticky bit: the rename would fail
};

// Whether the output name (standard output for "-") may be written: not when it is one of the
// files read, nor, without force, when it names a regular file that exists, nor when that file
// could not be renamed over (kStickyFolder). A regular file or a named pipe is compared (the
// same pipe both ways would wait for ever, or read back its own output); a device is written
// directly and loses nothing.
[[nodiscard]] OutputRefusal refuse_output(const std::string& name, const ReadFiles& read,
                                          bool force);
// The same, telling whether a regular file stands at the name.
[[nodiscard]] OutputRefusal refuse_output(const std::string& name, const ReadFiles& read,
                                          bool force, bool& exists);

// Whether links matter to a file that is replaced: followed to the file they name, or the name
// itself is what is replaced.
enum class Links : std::uint8_t { kFollow, kReplaceName };

// Whether the file at path, if any, may be replaced by a regular file: kNotRegular when it is
// anything else, kStickyFolder when the rename would be refused, else kNone.
[[nodiscard]] OutputRefusal refuse_replacing(const std::string& path, Links links);

// Whether a file that replaces the one at path (links followed) can be given its owner and
// group: always when there is none, or it is ours, or we may give files away.
[[nodiscard]] bool owner_can_be_kept(const std::string& path);

// SIGINT, SIGTERM and SIGHUP wait while one of these lives, and act when it ends.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t old_;
};

// How an output file is put in place.
struct OutputOptions {
  // A file found at the name when the output is put in place is replaced. Without, the output
  // takes the name only where nothing stands, and commit() fails with EEXIST otherwise.
  bool replace = true;
  // A name that is not a regular file (a device, a pipe) is refused with EEXIST instead of being
  // written directly.
  bool regular_only = false;
  // The file is on the disk before it takes the name, and the name after.
  bool sync = true;
  // With sync, the name is put on the disk by sync_folders_left() instead of at once: the files
  // of a run of many put in one folder, and the folder synced once after them all.
  bool folder_sync_later = false;
  // A file made new (nothing stood at the name) has at most these permission bits, less the
  // umask: those of the input it is made from, so that a private input gives a private output.
  mode_t new_file_permissions = 0666;
};

// Make folder with mode (less the umask) unless a folder stands there already: 0, EEXIST when
// something else stands there, or the errno of the failure.
int make_folder(const std::string& folder, mode_t mode);
// Make the folders above path that are missing, as mkdir -p does: 0, or the errno of the first
// that cannot be made (ENOTDIR where something else stands). The folders made are remembered
// for remove_empty_folders_made().
int make_folders_above(const std::string& path, mode_t mode);
// Remove the folders that make_folders_above made and that are still empty, deepest first, and
// forget them all: outputs that were never written leave no folders of their own behind.
void remove_empty_folders_made();

// Why a file named as an output could not be opened: message(r), but for a name that ends in a
// slash, what is wrong with the folder ("no such folder 'nodir/'", "'file.txt' is not a folder"),
// which the system would only call a directory.
std::string output_open_failure(const std::string& name, const IoResult& r);

// Sync each folder that outputs opened with folder_sync_later were put in since the last call:
// 0, or the errno of the first that failed, its name in failed.
int sync_folders_left(std::string& failed);

class OutputFile final : public ByteSink {
 public:
  OutputFile() = default;
  ~OutputFile() override { abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Open path for writing. A regular file, or one that does not exist yet, is written to a
  // temporary file in its directory (a symbolic link is followed to its target); a device or a
  // pipe is written directly. Refused: a loop of links (ELOOP), a file that the rename could
  // not replace (EPERM), and what the options forbid (EEXIST). Temporary files that runs of
  // this output left when they were killed are removed first.
  [[nodiscard]] IoResult open(const std::string& path, const OutputOptions& options = {});
  // Open path as a private file (mode 0600), with SIGINT, SIGTERM and SIGHUP held until commit()
  // or abandon(). With replace, an existing regular file (a link is not followed, and refused
  // with anything else that is not a regular file: EEXIST) is written beside and renamed over
  // at commit(); otherwise path is created and must not exist (EEXIST).
  [[nodiscard]] IoResult open_private(const std::string& path, bool replace);
  // Write to an open descriptor that is not ours (standard output).
  void adopt(int fd);

  [[nodiscard]] bool write(const char* p, std::size_t n) override;

  // Put the written file in place of the target. The target keeps its mode, and its owner and
  // group where we may give them; a new file gets the mode a plain create gives, within the
  // options' new_file_permissions; a private file has 0600. The temporary file keeps 0600 until
  // it has the target's name, so that a run killed before leaves nothing others can read.
  // A failure leaves no file of ours behind.
  [[nodiscard]] IoResult commit();
  // Remove the temporary file (or a private file made new), if any; the target stays as it was.
  void abandon();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& target() const { return target_; }

 private:
  // Write to a temporary file beside target_, to take its place at commit().
  [[nodiscard]] IoResult open_temporary();
  // Give the temporary file the target's owner, group and mode.
  void take_owner_and_mode();

  int fd_ = -1;
  bool owned_ = false;
  bool replacing_ = false;  // writing a temporary file that commit() renames
  bool private_ = false;    // mode 0600 and synced, even when written in place
  bool created_ = false;    // a private file made new in place: removed unless committed
  OutputOptions options_;
  std::string target_;  // the file to replace (links resolved, except for a private file)
  std::string temp_;
  int temp_slot_ = -1;  // its slot in the table that a signal empties
  mode_t mode_ = 0;
  bool keep_owner_ = false;  // the target existed: its owner and group are uid_ and gid_
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::unique_ptr<SignalHold> hold_;
};

// Whether name (the last part of a path) is that of a temporary file an OutputFile writes
// beside its target (".<name>.mv5-<boot>-<pid>-<random>").
bool is_temporary_name(const std::string& name);

// Remove any temporary output and end the process with status 128 + the signal's number on
// SIGINT, SIGTERM and SIGHUP. SIGPIPE and SIGXFSZ are ignored: the write that meets a closed
// pipe or a file-size limit fails instead, and is reported.
// A signal that was ignored when the program started is left ignored.
void install_cleanup_handlers();
// Whether a line is shown in place at the bottom of the terminal on standard error (a progress
// bar): the handler then clears it before the process ends, so that the shell's prompt comes on
// a clean line.
void set_status_line_shown(bool shown);

// Put /dev/null on each of standard input, output and error that the program was started
// without, opened so that reading (input) or writing (output, error) it fails with EBADF, and
// remember which: otherwise the first file the run opens would take the free descriptor, and
// be read as the console or written with the messages. Call first thing in main.
void guard_standard_descriptors();
// Whether descriptor fd (0, 1 or 2) was closed when the program started.
bool standard_descriptor_closed(int fd);

}  // namespace mv5::recio
