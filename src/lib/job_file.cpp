// The identities of the files a run reads, and the refusal of its output.
#include "lib/job_file.h"

#include <cstdint>
#include <string>

namespace marvesk5::detail {

// Inode 0 stands for "no identity known", so such an origin gives an id that is not valid.
recio::FileId id_of(const Origin& o) {
  recio::FileId id;
  id.dev = static_cast<dev_t>(o.device);
  id.ino = static_cast<ino_t>(o.inode);
  id.valid = o.inode != 0;
  return id;
}

// The path is kept even when the id is not valid; device and inode then keep their defaults.
Origin origin_of(const std::string& path, const recio::FileId& id) {
  Origin o;
  o.path = path;
  if (id.valid) {
    o.device = static_cast<std::uint64_t>(id.dev);
    o.inode = static_cast<std::uint64_t>(id.ino);
  }
  return o;
}

// Turns the reason for a refusal into the error for the caller. kNone and kNotRegular both leave
// the switch and return an empty error, which lets the run go on.
Error refused(recio::OutputRefusal refusal, const Job& job) {
  switch (refusal) {
    case recio::OutputRefusal::kNone:
      break;
    case recio::OutputRefusal::kIsInput:
      return failure(Code::kOutputIsInput, job.subject_output + " is the input file", job.output);
    case recio::OutputRefusal::kIsKeyFile:
      return failure(Code::kOutputIsKeyFile, job.subject_output + " is the key file", job.output);
    case recio::OutputRefusal::kIsConfig:
      return failure(Code::kOutputIsSettings, job.subject_output + " is the configuration file",
                     job.output);
    case recio::OutputRefusal::kExists:
      return failure(Code::kOutputExists, job.subject_output + " exists", job.output);
    case recio::OutputRefusal::kNotRegular:
      break;  // written directly, not replaced
    case recio::OutputRefusal::kStickyFolder:
      return failure(Code::kOutputSticky,
                     "cannot replace " + job.subject_output +
                         ": in a folder with the sticky bit only the owner of the file or of the "
                         "folder may replace it",
                     job.output);
  }
  return {};
}

// Opens out_path, while errors name the output as job.output and job.shown_output give it, so the
// path opened may be spelled differently from the name the user sees.
Error open_output(const Job& job, const Options& options, const std::string& out_path,
                  mode_t permissions, recio::FileUnit& out) {
  recio::OutputOptions placing;
  placing.replace = options.force;
  placing.sync = options.sync;
  placing.folder_sync_later = options.folder_sync_later;
  placing.new_file_permissions = permissions;
  // Under this dash rule a path of "-" means the standard stream. A file really named "-" has to
  // arrive in another spelling, such as the "./-" that run_check uses for its input.
  const recio::IoResult r = out.connect_output(out_path, recio::Dash::kStandardStream, placing);
  if (r.ok()) return {};
  // This form of failure records the kind, number and reason from r; its message is then replaced
  // by a sentence worded for opening an output.
  Error e = failure(Code::kOutputOpen, {}, job.output, r);
  e.message = "cannot open the output " + job.shown_output + ": " +
              recio::output_open_failure(job.output, r);
  return e;
}

}  // namespace marvesk5::detail
