// What a batch command line asks for, and the files it names: shared by the parts of the batch
// front end (the parse, the naming of outputs, the job pool).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "front/common/messages.h"
#include "marvesk5/marvesk5.h"

namespace mv5::front {

struct Request {
  char MODE = ' ';
  std::string keys;
  std::string config;               // empty: looked up (see resolve_config)
  std::string config_where;         // how the configuration was found, for -v
  std::vector<std::string> inputs;  // as named; empty: standard input
  std::string output;               // -o, for a single input; empty: named from the input
  bool output_given = false;
  std::string suffix = ".mv5";
  bool to_stdout = false;
  bool recursive = false;
  std::string output_dir;  // empty: beside each input
  int jobs = 0;            // 0: one per core
  bool force = false;
  bool quiet = false;
  int progress = -1;  // -1: on a terminal once a run has taken a second, unless quiet; 0: none;
                      // 1: on a terminal at once (--progress)
  bool sync = true;
  int threads = 0;  // 0: shared out among the jobs
  bool strict = false;
  marvesk5::LineEnd eol = marvesk5::LineEnd::kCrLf;
  bool eol_given = false;
  int verbose = 0;
  bool json = false;
  std::vector<std::string> files;                  // check and info
  std::vector<marvesk5::KeyWarning> key_warnings;  // the key file's, as take_keys read it
};

// One file to encode or decode: its input and output as the run names them ("-" for the
// standard streams), or the refusal found before it runs.
struct FileJob {
  std::string input;
  std::string output;
  std::uint64_t size = 0;  // the input's size when it is a regular file
  std::string refusal;     // a message: the job is not run and fails with status 1
  std::string refusal_hint;
  bool refusal_warns = false;  // the refusal is a warning: the input is skipped, with status 1
};

// The jobs of the request in input order, folders walked when recursive; a refused job carries
// its message. Usage errors end the run.
std::vector<FileJob> plan_jobs(Reporter& rep, const Request& req);

// Whether the last part of path ends in suffix, in any letter case, with a name before it.
bool ends_in_suffix(const std::string& path, const std::string& suffix);

// What a walk of a folder tells.
struct WalkCalls {
  // A regular file (or a link to one), with its path relative to the folder walked.
  std::function<void(const std::string& path, const std::string& rel)> take;
  // What is not taken, and why: what is not a regular file, a name that vanished.
  std::function<void(const std::string& path, const std::string& why)> skipped;
  // A folder that cannot be read, with its errno.
  std::function<void(const std::string& path, int err)> failed;
};

// The regular files under folder in a stable order (names sorted, byte by byte), links to
// folders not followed.
void walk_folder(const std::string& folder, const WalkCalls& calls);

// The key file's warnings, once a run.
void warn_keys(Reporter& rep, const Request& req);
// End as a pipeline expects, by SIGPIPE and without a message, when err is EPIPE.
void end_on_broken_pipe(int err);

// Run the jobs and return the worst status of them.
int run_jobs(Reporter& rep, const Request& req, std::vector<FileJob>& jobs,
             const marvesk5::Settings& settings, const marvesk5::Keys& keys);

}  // namespace mv5::front
