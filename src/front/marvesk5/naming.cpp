#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "front/marvesk5/request.h"

namespace mv5::front {

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string base_name(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// One name for one place: the folder's real path and the last part, so that "a.mv5",
// "./a.mv5" and "sub/../a.mv5" are seen to be one output.
std::string place_of(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(folder_of(path).c_str(), real) == nullptr) return path;
  return std::string(real) + "/" + base_name(path);
}

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// The name an input's output takes: beside it, or under the output folder as rel.
std::string output_name(const Request& req, const std::string& input, const std::string& rel) {
  std::string named = req.output_dir.empty() ? input : req.output_dir + "/" + rel;
  if (req.MODE == 'E') return named + req.suffix;
  return named.substr(0, named.size() - req.suffix.size());
}

void add_input(const Request& req, const std::string& input, const std::string& rel,
               std::vector<FileJob>& jobs) {
  FileJob job;
  job.input = input;
  struct stat st;
  if (::stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    job.size = static_cast<std::uint64_t>(st.st_size);
  }
  if (input == "-") {
    job.output = req.output_given ? req.output : "-";
  } else if (req.to_stdout) {
    job.output = "-";
  } else if (req.output_given) {
    job.output = req.output;
  } else if (req.MODE == 'D' &&
             (!ends_with(base_name(input), req.suffix) || base_name(input) == req.suffix)) {
    job.refusal =
        quoted(input) + " does not end in " + quoted(req.suffix) + ": its output cannot be named";
    job.refusal_hint =
        "name the output with -o OUTPUT, choose the suffix with -S SUFFIX, or use --stdout";
  } else {
    job.output = output_name(req, input, rel);
  }
  jobs.push_back(std::move(job));
}

// The outputs that are files read by the command, or that two inputs would both write, are
// refused before anything runs: which of them was meant cannot be told.
void refuse_crossings(std::vector<FileJob>& jobs) {
  std::map<Identity, std::size_t> inputs;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    struct stat st;
    if (jobs[i].input != "-" && ::stat(jobs[i].input.c_str(), &st) == 0) {
      inputs.emplace(Identity{st.st_dev, st.st_ino}, i);
    }
  }
  std::map<std::string, int> places;
  for (const FileJob& job : jobs) {
    if (job.refusal.empty() && job.output != "-") ++places[place_of(job.output)];
  }
  const char* hint = "name another output file; the files read are never written over";
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    FileJob& job = jobs[i];
    if (!job.refusal.empty() || job.output == "-") continue;
    struct stat st;
    if (::stat(job.output.c_str(), &st) == 0) {
      auto found = inputs.find(Identity{st.st_dev, st.st_ino});
      // Its own input is the library's to refuse, in the words of a run on that file alone.
      if (found != inputs.end() && found->second != i && jobs[found->second].input != job.input) {
        job.refusal = "the output " + quoted(job.output) + " is another input of this command";
        job.refusal_hint = hint;
        continue;
      }
    }
    if (places[place_of(job.output)] > 1) {
      job.refusal = "the output " + quoted(job.output) + " is also the output of another input";
      job.refusal_hint = "name each input once, so that no two outputs are one file";
    }
  }
}

}  // namespace

std::vector<FileJob> plan_jobs(Reporter& rep, const Request& req) {
  std::vector<FileJob> jobs;
  if (req.inputs.empty()) {
    add_input(req, "-", "-", jobs);
    return jobs;
  }
  for (const std::string& operand : req.inputs) {
    struct stat st;
    if (req.recursive && operand != "-" && ::stat(operand.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
      walk_folder(
          operand,
          [&](const std::string& path, const std::string& rel) {
            // Encoding takes the plain files, decoding the coded ones.
            const bool coded =
                ends_with(base_name(path), req.suffix) && base_name(path) != req.suffix;
            if (coded == (req.MODE == 'D')) add_input(req, path, rel, jobs);
          },
          [&](const std::string& path, int err) {
            FileJob job;
            job.input = path;
            job.refusal = "cannot read the folder " + quoted(path) + ": " + std::strerror(err);
            jobs.push_back(std::move(job));
          });
      continue;
    }
    add_input(req, operand, base_name(operand), jobs);
  }
  (void)rep;
  refuse_crossings(jobs);
  return jobs;
}

}  // namespace mv5::front
