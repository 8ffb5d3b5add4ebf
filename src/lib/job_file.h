// What the runs on named files and descriptors share (run_file.cpp, repair_file.cpp and the
// readers of named files): the file-system rules' identities of the files read, and the refusal
// of an output, and its opening.
#pragma once

#include <string>

#include "lib/internal.h"
#include "lib/job.h"
#include "recio/safe_file.h"
#include "recio/units.h"

namespace marvesk5::detail {

recio::FileId id_of(const Origin& o);
Origin origin_of(const std::string& path, const recio::FileId& id);

// The refusal of an output, worded.
Error refused(recio::OutputRefusal refusal, const Job& job);

// The job's output opened at out_path as the options place it, a new file with the given
// permission bits (the input's); a failure worded.
Error open_output(const Job& job, const Options& options, const std::string& out_path,
                  mode_t permissions, recio::FileUnit& out);

}  // namespace marvesk5::detail
