// What the runs on named files and descriptors share (run_file.cpp, repair_file.cpp and the
// readers of named files): the file-system rules' identities of the files read, and the refusal
// of an output.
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

}  // namespace marvesk5::detail
