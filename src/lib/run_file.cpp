// The record run of the library on named files and descriptors, and the file rules the
// interface shows (folders made and synced, signals, standard streams).
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "lib/internal.h"
#include "lib/job.h"
#include "lib/job_file.h"
#include "lib/line_input.h"
#include "lib/outputs.h"
#include "lib/watch.h"
#include "recio/units.h"

namespace marvesk5 {

using namespace detail;  // NOLINT(google-build-using-namespace): the library's own parts

namespace detail {

// Runs one job between named files. The settings and keys are made ready first, then the input is
// opened, the output path is held against the files being read, and only then is the output opened
// and handed with the input to transform. Every step that fails returns at once, so a job refused
// by a check never reaches open_output.
Error run_files(char MODE, const std::string& input, const std::string& output,
                const Settings& settings, const Keys& keys, const Options& options) {
  Job job(options, input, output, shown(input, options, "standard input"),
          shown(output, options, "standard output"));
  job.subject_input = subject(input, options, "standard input", "the input");
  job.subject_output = subject(output, options, "standard output", "the output");
  if (Error e = begin(job, MODE, settings, keys); !e.ok()) return e;
  // Without the dash rule, "-" is a file's name: the path says so to the file rules.
  const bool dash = options.dash_is_standard;
  // Only the opening and the output checks use these two paths; the job and its messages keep the
  // names as the caller gave them.
  const std::string in_path = !dash && input == "-" ? "./-" : input;
  const std::string out_path = !dash && output == "-" ? "./-" : output;

  recio::FileUnit in;
  if (IoResult r = in.connect_input(in_path); !r.ok()) {
    return failure(Code::kInputOpen, "cannot open the input " + job.shown_input, input, r);
  }
  // A standard stream that the process was given closed holds /dev/null, which reads nothing and
  // takes nothing: that must not pass for an empty input or a written output.
  if (dash && input == "-" && recio::standard_descriptor_closed(STDIN_FILENO)) {
    return failure(Code::kInputClosed, "cannot read standard input: it is closed", input);
  }
  if (dash && output == "-" && recio::standard_descriptor_closed(STDOUT_FILENO)) {
    return failure(Code::kOutputClosed, "cannot write standard output: it is closed", output);
  }
  Watch watch(MODE, job.ctx->cfg, options.eol);
  const bool watched = watching();
  // The watch has to be tied in before check_before_output and transform get the input, or it
  // could miss bytes that they read.
  if (watched) in.read_through([&](recio::ByteSource& bytes) { return watch.tap(bytes); });
  // The output must be none of these three: the input, the key file, the configuration. They are
  // passed as ids and not as paths, since one file can be reached under several names.
  const recio::ReadFiles read{in.id(), id_of(keys.origin), id_of(settings.origin)};
  bool exists = false;
  if (Error e = refused(recio::refuse_output(out_path, read, options.force, exists), job);
      !e.ok()) {
    return e;
  }
  // A replaced file is given its owner and group where the process may; the caller hears where not.
  if (options.force && options.warnings && exists && !recio::owner_can_be_kept(out_path)) {
    // This is a warning and no failure: the run goes on. It matters only where a file already
    // stands at the output path, which refuse_output reports through exists.
    options.warnings("the output " + job.shown_output +
                     " cannot keep its owner and group: the new file is yours");
  }
  if (Error e = check_before_output(job, in); !e.ok()) return e;

  recio::FileUnit out;
  if (Error e = open_output(job, options, out_path, in.input_permissions(), out); !e.ok()) {
    return e;
  }
  // True only when the dash rule sends the output to standard output and that is a terminal. A
  // terminal opened by its name, such as /dev/tty, counts as a file here.
  const bool terminal = dash && output == "-" && ::isatty(STDOUT_FILENO) == 1;
  return transform(job, in, out, terminal, watch);
}

// The bytes from the descriptor's present offset to the end of a regular file: a file of 100 bytes
// already read up to 40 gives 60. The result is -1 where that cannot be told, as for a pipe or a
// terminal, a failed call, or an offset past the end.
std::int64_t bytes_left(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // A move by 0 from the present offset only asks where it is, so the caller's descriptor stays in
  // place.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at < 0 || at > st.st_size ? -1 : static_cast<std::int64_t>(st.st_size - at);
}

// The same job on descriptors that the caller has already opened. With no path to open or replace,
// neither the dash rule nor options.force is asked here, and messages name the streams by number,
// as in "descriptor 5".
Error run_stream(char MODE, int in_fd, int out_fd, const Settings& settings, const Keys& keys,
                 const Options& options) {
  const std::string in_name = "descriptor " + std::to_string(in_fd);
  const std::string out_name = "descriptor " + std::to_string(out_fd);
  Job job(options, in_name, out_name, in_name, out_name);
  if (Error e = begin(job, MODE, settings, keys); !e.ok()) return e;
  const recio::FileId target = recio::regular_file_id(out_fd);
  recio::OutputRefusal refusal = recio::OutputRefusal::kNone;
  // The order settles which refusal is told: an output that is both the input and the key file is
  // refused as the input.
  if (recio::looping_file_id(out_fd) == recio::looping_file_id(in_fd)) {
    refusal = recio::OutputRefusal::kIsInput;
  } else if (target == id_of(keys.origin)) {
    refusal = recio::OutputRefusal::kIsKeyFile;
  } else if (target == id_of(settings.origin)) {
    refusal = recio::OutputRefusal::kIsConfig;
  }
  if (Error e = refused(refusal, job); !e.ok()) return e;

  recio::FdSource bytes(in_fd, false);
  Watch watch(MODE, job.ctx->cfg, options.eol);
  LineInput in(watch.tap(bytes), bytes_left(in_fd), &bytes);
  if (Error e = check_before_output(job, in); !e.ok()) return e;
  // The sink is made only once check_before_output has passed, so a failed check returns before
  // transform can write to the descriptor.
  recio::FdSink sink(out_fd);
  BytesOutput out(sink);
  const bool terminal = ::isatty(out_fd) == 1;
  return transform(job, in, out, terminal, watch);
}

}  // namespace detail

// ---- Encode and decode

Error encode_file(const std::string& input, const std::string& output, const Settings& settings,
                  const Keys& keys, const Options& options) {
  // The mode letter is all that tells encoding from decoding here; both go through run_files.
  return guarded([&] { return run_files('E', input, output, settings, keys, options); });
}

Error decode_file(const std::string& input, const std::string& output, const Settings& settings,
                  const Keys& keys, const Options& options) {
  return guarded([&] { return run_files('D', input, output, settings, keys, options); });
}

Error encode_stream(int in, int out, const Settings& settings, const Keys& keys,
                    const Options& options) {
  return guarded([&] { return run_stream('E', in, out, settings, keys, options); });
}

Error decode_stream(int in, int out, const Settings& settings, const Keys& keys,
                    const Options& options) {
  return guarded([&] { return run_stream('D', in, out, settings, keys, options); });
}

Error sync_folders() {
  return guarded([] {
    std::string folder;
    if (const int err = recio::sync_folders_left(folder); err != 0) {
      // The error number travels on as an IoResult, and the folder named is the one that
      // sync_folders_left filled in.
      return failure(Code::kWriteFailed, "cannot sync the folder " + quoted(folder), folder,
                     IoResult::System(err));
    }
    return Error{};
  });
}

Error make_output_folders(const std::string& output) {
  return guarded([&] {
    if (const int err = recio::make_folders_above(output, 0777); err != 0) {
      // Here the system's reason is written into the message itself, unlike in sync_folders, which
      // passes the number on.
      return failure(
          Code::kOutputOpen,
          "cannot make the folders of the output " + quoted(output) + ": " + std::strerror(err),
          output);
    }
    return Error{};
  });
}

// From here down the calls go straight to recio: they are not wrapped in guarded and give back no
// Error.
void remove_empty_output_folders() { recio::remove_empty_folders_made(); }

bool is_temporary_output_name(const std::string& name) { return recio::is_temporary_name(name); }

void install_signal_cleanup() { recio::install_cleanup_handlers(); }

void guard_standard_streams() { recio::guard_standard_descriptors(); }

bool standard_stream_closed(int fd) { return recio::standard_descriptor_closed(fd); }

void set_status_line_shown(bool shown) { recio::set_status_line_shown(shown); }

}  // namespace marvesk5
