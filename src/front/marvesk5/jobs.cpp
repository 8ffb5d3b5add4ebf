#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "format.h"
#include "front/common/messages.h"
#include "front/common/progress.h"
#include "front/marvesk5/request.h"
#include "marvesk5/marvesk5.h"

namespace mv5::front {

using marvesk5::Code;

namespace {

// What the command line makes of a failure of the run: the exit status and the hint it adds to
// the library's sentence.
struct Outcome {
  Code code;
  int status;
  const char* hint;
};

constexpr const char* kOtherOutputHint =
    "name another output file; the files read are never written over";

constexpr Outcome kOutcomes[] = {
    {Code::kInputOpen, kExitStop, ""},
    {Code::kInputClosed, kExitError, "name the INPUT file, or give the program a standard input"},
    {Code::kOutputClosed, kExitError, "name the output file with -o OUTPUT"},
    {Code::kOutputIsInput, kExitStop, kOtherOutputHint},
    {Code::kOutputIsKeyFile, kExitStop, kOtherOutputHint},
    {Code::kOutputIsSettings, kExitStop, kOtherOutputHint},
    {Code::kOutputExists, kExitStop, "use -f to replace it"},
    {Code::kOutputSticky, kExitStop, "name another output file"},
    {Code::kOutputAppeared, kExitStop, "run again with -f to replace it"},
    {Code::kHeaderMissing, kExitError, ""},
    {Code::kHeaderRead, kExitError, "the header line carries the hash count in columns 33-35"},
    {Code::kOtherVersion, kExitStop,
     "decode only coded files that marvesk5 wrote with a header line"},
    {Code::kOtherHash, kExitStop,
     "decode with the key file it was encoded with, its keys in the same order"},
    {Code::kHashTooWide, kExitStop, "use positive keys, or set line 6 of the configuration to N"},
    {Code::kOutputOpen, kExitStop, ""},
    {Code::kWriteFailed, kExitError, ""},
    {Code::kInputShrank, kExitError,
     "the input was changed during the run; run again once nothing writes it"},
    {Code::kReadFailed, kExitError, ""},
    {Code::kDamagedLine, kExitError,
     "a coded line begins with its count of characters, right-aligned in columns 1-3"},
};

// The refusals and failures of the run: the library's sentence, with the status and hint of its
// code.
[[noreturn]] void fail_run(Reporter& rep, const Request& req, const marvesk5::Error& e) {
  for (const Outcome& o : kOutcomes) {
    if (o.code != e.code) continue;
    const char* hint = o.hint;
    if (e.code == Code::kOutputAppeared && req.force) hint = "only a regular file is replaced";
    rep.fail(o.status, e.message, hint);
  }
  rep.fail(kExitError, e.message);
}

}  // namespace

// A reader that closed the pipe of standard output wants no more: end as a pipeline expects,
// by SIGPIPE, without a message.
void end_on_broken_pipe(int err) {
  if (err != EPIPE) return;
  std::signal(SIGPIPE, SIG_DFL);
  (void)std::raise(SIGPIPE);
}

// The key file's lines read otherwise than they look, keys of 0 and repeats; the keys of the run
// are those take_keys read. The keys that the generators reset are the notices' to tell when it
// happens (and mvsetup5 --check-keys tells them beforehand).
void warn_keys(Reporter& rep, const Request& req) {
  for (const marvesk5::KeyWarning& w : req.key_warnings) {
    if (w.kind == marvesk5::KeyWarningKind::kReset) continue;
    rep.warning(w.message);
  }
}

namespace {

void end_on_broken_pipe(const FileJob& job, const marvesk5::Error& e) {
  if (e.code == Code::kWriteFailed && e.detail_kind == marvesk5::Detail::kSystem &&
      job.output == "-") {
    mv5::front::end_on_broken_pipe(e.detail);
  }
}

// What encoding loses and what decoding doubts, as warnings at the end of the run; each begins
// with `about`, the file's name when the run has several.
void take_findings(Reporter& rep, marvesk5::Options& options, const std::string& about) {
  options.losses = [&rep, about](const marvesk5::Loss& l) {
    rep.warning(about + l.text);
    if (l.kind == marvesk5::LossKind::kLoneLf) {
      rep.hint("a text with LF line ends: give --eol lf to encode and to decode it");
    }
    if (l.kind == marvesk5::LossKind::kCrLf) {
      rep.hint("decode without --eol lf to get the CR LF line ends back");
    }
  };
  options.doubts = [&rep, about](const marvesk5::Error& e) {
    rep.warning(about + e.message);
    if (e.code == marvesk5::Code::kDamaged) rep.hint("'marvesk5 info FILE' shows every problem");
  };
}

[[noreturn]] void fail_strict(Reporter& rep, const FileJob& job, const marvesk5::Error& e) {
  const std::string kept = job.output == "-" ? "what was written to standard output stays"
                                             : the_output(job.output) + " was left as it was";
  const char* done = e.code == Code::kPlainLoss ? "encoded" : "decoded";
  rep.fail(kExitStop, "--strict: " + e.message,
           kept + "; without --strict it is " + done + " all the same");
}

struct FileRun {
  int status = kExitNormal;
  bool keys_matter = false;  // the run went far enough that the key file's warnings tell
};

// One file, as a run on that file alone does it: the same options, messages and refusals.
// warn_here: the key file's warnings come at the end of this file (a run of one file), and its
// folder is synced with it; else the run syncs the folders once at its end.
FileRun run_file(Reporter& rep, const Request& req, const FileJob& job,
                 const marvesk5::Settings& settings, const marvesk5::Keys& keys, int threads,
                 const std::function<void(std::uint64_t, std::uint64_t)>& progress,
                 bool warn_here) {
  FileRun result;
  try {
    if (job.refusal_warns) {
      rep.warning(job.refusal);
      rep.hint(job.refusal_hint);
      result.status = kExitStop;
      return result;
    }
    if (!job.refusal.empty()) {
      rep.fail(kExitStop, job.refusal, job.refusal_hint);
    }
    if (!req.output_dir.empty() && job.output != "-") {
      if (const marvesk5::Error e = marvesk5::make_output_folders(job.output); !e.ok()) {
        rep.fail(kExitStop, e.message);
      }
    }
    marvesk5::Options options;
    options.threads = threads;
    options.force = req.force;
    options.quiet = req.quiet;
    options.dash_is_standard = true;
    options.sync = req.sync;
    options.folder_sync_later = !warn_here;
    options.warnings = [&](const std::string& text) { rep.notice(text); };
    if (!req.quiet) take_findings(rep, options, warn_here ? "" : shown_input(job.input) + ": ");
    options.strict = req.strict;
    options.eol = req.eol;
    options.notices = [&](const marvesk5::Notice& n) {
      if (!req.quiet) rep.notice(notice_line(n));
    };
    options.progress = progress;

    const marvesk5::Error e =
        req.MODE == 'E' ? marvesk5::encode_file(job.input, job.output, settings, keys, options)
                        : marvesk5::decode_file(job.input, job.output, settings, keys, options);
    // Told where the keys can be what went wrong, or at the end of a run that went through.
    result.keys_matter = e.ok() || e.code == Code::kOtherHash || e.code == Code::kNoise;
    if (warn_here && !req.quiet && result.keys_matter) warn_keys(rep, req);
    if (e.code == Code::kPlainLoss || e.code == Code::kNoise || e.code == Code::kDamaged ||
        e.code == Code::kTurnsToNoise) {
      fail_strict(rep, job, e);
    }
    if (!e.ok()) end_on_broken_pipe(job, e);
    if (!e.ok()) fail_run(rep, req, e);
    if (req.verbose >= 2) {
      rep.notice(std::string(req.MODE == 'E' ? "encoded " : "decoded ") + shown_input(job.input) +
                 " to " + shown_output(job.output));
    }
  } catch (const Exit& x) {
    result.status = x.status;
  } catch (const std::exception& x) {
    rep.error(shown_input(job.input) + ": " + x.what());
    result.status = kExitError;
  }
  return result;
}

// The last line of -v: "1 file done, 0 failed, 120 bytes".
std::string run_summary(std::uint64_t done, std::uint64_t failed, std::uint64_t bytes) {
  return std::to_string(done) + (done == 1 ? " file" : " files") + " done, " +
         std::to_string(failed) + " failed, " + std::to_string(bytes) +
         (bytes == 1 ? " byte" : " bytes");
}

// What the jobs of a run share: the counts of the summary and of the bar, and standard error.
struct Board {
  std::mutex lock;  // standard error and the bar
  std::condition_variable changed;
  std::atomic<std::uint64_t> bytes_done{0};
  std::atomic<std::uint64_t> files_done{0};
  std::atomic<std::uint64_t> files_failed{0};
  std::atomic<std::uint64_t> bytes_of_done{0};  // the sizes of the files that went through
  std::mutex cores_lock;  // the threads of the files running, and the files started
  int threads_in_use = 0;
  int running = 0;
  std::size_t started = 0;
  std::atomic<int> worst{kExitNormal};
  std::atomic<bool> keys_matter{false};
};

// The threads of a file that starts: the cores shared among the files running and those still
// to start, so that while many are left each takes one thread (the split costs processor time
// and memory, and the files side by side use the cores already), and the last ones take the
// cores that the others leave. The threads of the files running never pass the cores, but for
// the one thread that each file takes at least.
int take_threads(Board& board, const Request& req, std::size_t workers, std::size_t files,
                 int cores) {
  const std::lock_guard<std::mutex> hold(board.cores_lock);
  ++board.running;
  ++board.started;
  int threads = req.threads;
  if (threads <= 0 && workers == 1) threads = 0;
  if (threads <= 0 && workers > 1) {
    const std::size_t sharing = static_cast<std::size_t>(board.running) + (files - board.started);
    const std::size_t share = std::max<std::size_t>(1, static_cast<std::size_t>(cores) / sharing);
    threads = std::max(1, std::min(static_cast<int>(share), cores - board.threads_in_use));
  }
  board.threads_in_use += threads;
  return threads;
}

void give_back_threads(Board& board, int threads) {
  const std::lock_guard<std::mutex> hold(board.cores_lock);
  --board.running;
  board.threads_in_use -= threads;
}

// Whether the run shows a bar, and after how long: only on a terminal, at once with --progress,
// and by default once the run has taken a second, so that a short run draws nothing; -q and
// --no-progress show none.
bool shows_bar(const Request& req, std::chrono::milliseconds& delay) {
  if (req.progress == 0 || (req.progress < 0 && req.quiet) || !isatty(STDERR_FILENO)) return false;
  delay = req.progress > 0 ? std::chrono::milliseconds(0) : std::chrono::seconds(1);
  return true;
}

// One file: the run it always was, its progress bar that of the file.
int run_single(Reporter& rep, const Request& req, std::vector<FileJob>& jobs,
               const marvesk5::Settings& settings, const marvesk5::Keys& keys) {
  std::unique_ptr<Progress> progress;
  std::function<void(std::uint64_t, std::uint64_t)> on_progress;
  std::chrono::milliseconds delay{0};
  if (shows_bar(req, delay)) {
    // The delay runs from the first byte read, the start-up of the run left out.
    on_progress = [&](std::uint64_t done, std::uint64_t total) {
      if (!progress) {
        progress = std::make_unique<Progress>(rep, total, delay);
      } else {
        progress->update(done);
      }
    };
  }
  FileRun r = run_file(rep, req, jobs[0], settings, keys, req.threads, on_progress, true);
  marvesk5::remove_empty_output_folders();
  if (progress) progress->finish();
  if (req.verbose >= 1) {
    const bool ok = r.status == kExitNormal;
    rep.notice(run_summary(ok ? 1 : 0, ok ? 0 : 1, ok ? jobs[0].size : 0));
  }
  return r.status;
}

// The jobs in `workers` threads, each job's messages shown in input order, the bar drawn by the
// waiting thread.
template <class One, class Draw>
void run_pool(Reporter& rep, Board& board, std::size_t workers, std::size_t count, One& one,
              Draw& draw) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> ended{0};
  // Each job's messages, shown when the jobs before it in input order have shown theirs, so
  // that they come in the same order whatever the number of jobs.
  std::vector<std::string> said_by(count);
  std::vector<char> ended_at(count, 0);
  std::size_t shown_up_to = 0;  // the jobs before it have shown their messages
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) {
        // A job's messages are kept and shown in one piece, never mixed with another's.
        std::string said;
        Reporter jrep(rep.program(), &said);
        one(i, jrep);
        {
          std::lock_guard<std::mutex> hold(board.lock);
          said_by[i] = std::move(said);
          ended_at[i] = 1;
          std::string ready;
          for (; shown_up_to < count && ended_at[shown_up_to] != 0; ++shown_up_to) {
            ready += said_by[shown_up_to];
            said_by[shown_up_to].clear();
            said_by[shown_up_to].shrink_to_fit();
          }
          if (!ready.empty()) {
            rep.clear_status();
            (void)write_all(STDERR_FILENO, ready);
          }
        }
        // The waiting thread is woken at the end only: it draws the bar ten times a second
        // on its own, and with a small file a job, waking it for each would keep it and the
        // lock busy.
        if (++ended == count) {
          std::lock_guard<std::mutex> hold(board.lock);
          board.changed.notify_all();
        }
      }
    });
  }
  {
    std::unique_lock<std::mutex> hold(board.lock);
    while (ended.load() < count) {
      board.changed.wait_for(hold, std::chrono::milliseconds(100));
      draw();
    }
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace

int run_jobs(Reporter& rep, const Request& req, std::vector<FileJob>& jobs,
             const marvesk5::Settings& settings, const marvesk5::Keys& keys) {
  if (jobs.size() == 1) return run_single(rep, req, jobs, settings, keys);

  Board board;
  std::uint64_t total_bytes = 0;
  for (const FileJob& job : jobs) total_bytes += job.size;
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  std::size_t workers =
      req.jobs > 0 ? static_cast<std::size_t>(req.jobs) : static_cast<std::size_t>(cores);
  // Standard output takes the outputs in input order, one after the other.
  if (req.to_stdout) workers = 1;
  workers = std::min(workers, jobs.size());

  std::unique_ptr<Progress> bar;
  if (std::chrono::milliseconds delay{0}; shows_bar(req, delay)) {
    bar = std::make_unique<Progress>(rep, total_bytes, jobs.size(), delay);
  }
  auto draw = [&] {
    if (!bar) return;
    bar->update(board.bytes_done.load(), board.files_done.load() + board.files_failed.load());
  };

  auto one = [&](std::size_t i, Reporter& jrep) {
    const FileJob& job = jobs[i];
    const int threads = take_threads(board, req, workers, jobs.size(), cores);
    std::uint64_t counted = 0;
    auto on_progress = [&](std::uint64_t done, std::uint64_t) {
      if (done > counted) {
        board.bytes_done += done - counted;
        counted = done;
      }
      if (workers == 1) draw();
    };
    FileRun r = run_file(jrep, req, job, settings, keys, threads, on_progress, false);
    if (job.size > counted) board.bytes_done += job.size - counted;
    give_back_threads(board, threads);
    if (r.keys_matter) board.keys_matter = true;
    if (r.status == kExitNormal) {
      ++board.files_done;
      board.bytes_of_done += job.size;
    } else {
      ++board.files_failed;
    }
    int worst = board.worst.load();
    while (r.status > worst && !board.worst.compare_exchange_weak(worst, r.status)) {
    }
  };

  if (workers == 1) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      one(i, rep);
      draw();
    }
  } else {
    run_pool(rep, board, workers, jobs.size(), one, draw);
  }
  marvesk5::remove_empty_output_folders();
  if (bar) bar->finish();
  // The names of the outputs on the disk before the run ends as if they were: a folder synced
  // once after all its files, not after each.
  if (req.sync) {
    if (const marvesk5::Error e = marvesk5::sync_folders(); !e.ok()) {
      rep.error(e.message);
      board.worst = std::max(board.worst.load(), kExitError);
    }
  }
  if (!req.quiet && board.keys_matter) warn_keys(rep, req);
  if (req.verbose >= 1) {
    rep.notice(run_summary(board.files_done.load(), board.files_failed.load(),
                           board.bytes_of_done.load()));
  }
  return board.worst.load();
}

}  // namespace mv5::front
