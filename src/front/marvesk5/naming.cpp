#include <sys/stat.h>
#include <unistd.h>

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

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

bool same_letters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The place a name stands at: its folder's real path and its last part, as it is written.
std::string name_place_of(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(folder_of(path).c_str(), real) == nullptr) return path;
  return std::string(real).append("/").append(base_name(path));
}

// One name for one place: links resolved at every part, the last one included, so that
// "a.mv5", "./a.mv5", "sub/../a.mv5" and a link to a.mv5 are seen to be one output. A name that
// does not exist yet (or a link that leads to none) is its resolved folder and its last part.
std::string place_of(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) != nullptr) return real;
    if (::realpath(folder_of(path).c_str(), real) == nullptr) return path;
    const std::string folder = real;
    std::string at = folder == "/" ? std::string() : folder;
    at.append("/").append(base_name(path));
    char link[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
    if (n <= 0) return at;
    std::string to(link, static_cast<std::size_t>(n));
    if (to.front() != '/') to = std::string(folder).append("/").append(to);
    path = std::move(to);
  }
  return path;
}

using Identity = std::pair<std::uint64_t, std::uint64_t>;

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool valid = false;
};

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
  } else if (req.MODE == 'D' && !ends_in_suffix(input, req.suffix)) {
    job.refusal = same_letters(base_name(input), req.suffix)
                      ? quoted(input) + " has no name before its suffix " + quoted(req.suffix) +
                            ": its output cannot be named"
                      : quoted(input) + " does not end in " + quoted(req.suffix) +
                            ": its output cannot be named";
    job.refusal_hint =
        "name the output with -o OUTPUT, choose the suffix with -S SUFFIX, or use --stdout";
  } else {
    job.output = output_name(req, input, rel);
  }
  // A coded file named to encode is most likely named by mistake: it is skipped with a warning,
  // unless -f says to encode it all the same.
  if (req.MODE == 'E' && input != "-" && !req.force && job.refusal.empty() &&
      ends_in_suffix(input, req.suffix)) {
    job.refusal = quoted(input) + " ends in " + quoted(req.suffix) +
                  ": it is taken for a coded file and not encoded again";
    job.refusal_hint = "use -f to encode it all the same";
    job.refusal_warns = true;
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
  std::map<std::string, std::set<std::string>> sources;  // the inputs of each output
  std::map<std::string, std::set<std::string>> names;    // its names, links left unread
  for (const FileJob& job : jobs) {
    if (job.refusal.empty() && job.output != "-") {
      ++places[place_of(job.output)];
      sources[place_of(job.output)].insert(place_of(job.input));
      names[place_of(job.output)].insert(name_place_of(job.output));
    }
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
      // One file named twice, or files of one name from other folders meeting under
      // --output-dir, which writes each FILE by its name alone.
      const std::string place = place_of(job.output);
      job.refusal_hint =
          names[place].size() > 1
              ? "a symbolic link makes them one file: remove the link, or write the outputs "
                "elsewhere with --output-dir"
          : sources[place].size() == 1
              ? "name each input once, so that no two outputs are one file"
              : "--output-dir writes each FILE by its name alone: give -r the folder that holds "
                "them, whose tree is kept there, or run once for each";
    }
  }
}

// Standard output that is a file one of several inputs names (a shell's ">> notes.txt" after
// "*.txt") would take the other outputs into that input: the run is refused before anything
// is written. A run of one file is the library's to refuse, as any run of that file.
void refuse_output_into_input(Reporter& rep, const std::vector<FileJob>& jobs) {
  if (jobs.size() < 2) return;
  struct stat out;
  if (::fstat(STDOUT_FILENO, &out) != 0 || !(S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode))) {
    return;
  }
  bool to_stdout = false;
  for (const FileJob& job : jobs) to_stdout = to_stdout || job.output == "-";
  if (!to_stdout) return;
  for (const FileJob& job : jobs) {
    struct stat in;
    if (job.input == "-" || ::stat(job.input.c_str(), &in) != 0) continue;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      rep.fail(kExitStop, "standard output is " + quoted(job.input) + ", an input of this command",
               "name another output file; the files read are never written over");
    }
  }
}

// Why a file that a walk found is not an input of the run, or empty when it is one.
std::string not_taken(const Request& req, const std::string& path, const FileId& config) {
  const std::string base = base_name(path);
  struct stat st;
  if (config.valid && ::stat(path.c_str(), &st) == 0 && st.st_dev == config.dev &&
      st.st_ino == config.ino) {
    return "the configuration in use";
  }
  if (same_letters(base, "CONFIG.MV5")) return "a configuration file, never taken in a walk";
  const bool coded = ends_in_suffix(path, req.suffix);
  if (marvesk5::is_temporary_output_name(base) ||
      (coded &&
       marvesk5::is_temporary_output_name(base.substr(0, base.size() - req.suffix.size())))) {
    return "a temporary file of a run";
  }
  if (req.MODE == 'E' && coded) return "its name ends in " + quoted(req.suffix) + ": already coded";
  if (req.MODE == 'D' && !coded) {
    if (same_letters(base, req.suffix))
      return "it has no name before its suffix " + quoted(req.suffix);
    return "its name does not end in " + quoted(req.suffix) + ": not a coded file";
  }
  return {};
}

}  // namespace

bool ends_in_suffix(const std::string& path, const std::string& suffix) {
  const std::string base = base_name(path);
  return base.size() > suffix.size() &&
         same_letters(base.substr(base.size() - suffix.size()), suffix);
}

std::vector<FileJob> plan_jobs(Reporter& rep, const Request& req) {
  std::vector<FileJob> jobs;
  if (req.inputs.empty()) {
    add_input(req, "-", "-", jobs);
    return jobs;
  }
  FileId config;
  if (req.recursive) {
    const std::string file = req.config.empty() ? marvesk5::find_settings_file(".") : req.config;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0) config = {st.st_dev, st.st_ino, true};
  }
  auto skipped = [&](const std::string& path, const std::string& why) {
    if (req.verbose >= 1) rep.notice("skipped " + quoted(path) + ": " + why);
  };
  WalkCalls calls;
  calls.take = [&](const std::string& path, const std::string& rel) {
    // Encoding takes the plain files, decoding the coded ones.
    if (const std::string why = not_taken(req, path, config); !why.empty()) {
      skipped(path, why);
    } else {
      add_input(req, path, rel, jobs);
    }
  };
  calls.skipped = skipped;
  calls.failed = [&](const std::string& path, int err) {
    FileJob job;
    job.input = path;
    job.refusal = "cannot read the folder " + quoted(path) + ": " + std::strerror(err);
    jobs.push_back(std::move(job));
  };
  for (const std::string& operand : req.inputs) {
    struct stat st;
    if (req.recursive && operand != "-" && ::stat(operand.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
      walk_folder(operand, calls);
      continue;
    }
    add_input(req, operand, base_name(operand), jobs);
  }
  refuse_output_into_input(rep, jobs);
  refuse_crossings(jobs);
  return jobs;
}

}  // namespace mv5::front
