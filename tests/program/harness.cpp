#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mv5test {

namespace {

// The words of MV5_TEST_WRAPPER, split at blanks.
std::vector<std::string> wrapper_words() {
  // Unset or blank gives no words, and the program is then started directly.
  std::vector<std::string> words;
  const char* w = std::getenv("MV5_TEST_WRAPPER");
  std::istringstream in(w != nullptr ? w : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Can only lengthen a timeout: a scale of 3 turns 10 seconds into 30, while unset, non-numeric
// (read as 0), negative or 1 leaves it alone.
std::chrono::seconds scaled(std::chrono::seconds t) {
  const char* s = std::getenv("MV5_TEST_TIMEOUT_SCALE");
  const long scale = s != nullptr ? std::strtol(s, nullptr, 10) : 1;
  return scale > 1 ? t * scale : t;
}

// An empty folder that every program started here takes as its HOME, made once for this test
// process and removed at its end: no configuration of the user who runs the tests (nor their
// shell's start-up files) reaches a program. Open to every user, for the runs as nobody.
const std::string& clean_home() {
  struct Home {
    Home() {
      char tmpl[] = "/tmp/mv5home-XXXXXX";
      if (::mkdtemp(tmpl) == nullptr || ::chmod(tmpl, 0755) != 0) {
        throw std::runtime_error("mkdtemp");
      }
      path = tmpl;
    }
    ~Home() {
      // A folder left behind in /tmp harms no result.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    std::string path;
  };
  static const Home home;
  return home.path;
}

[[noreturn]] void exec_child(const Run& r, const std::string& home) {
  // Started as a shell starts a command in the foreground: every signal at its default and none
  // held, whatever this process was given (a test runner started in the background has SIGINT
  // ignored, which the programs rightly keep) or set for itself (SIGPIPE).
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!r.cwd.empty() && ::chdir(r.cwd.c_str()) != 0) ::_exit(127);
  if (r.file_size_limit > 0) {
    const rlimit limit{static_cast<rlim_t>(r.file_size_limit),
                       static_cast<rlim_t>(r.file_size_limit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (r.uid >= 0) {
    const auto id = static_cast<uid_t>(r.uid);
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(126);
  }
  // The environment of a fresh login with nothing set up: the configuration comes from -c or the
  // current folder only, whatever the environment of the tests names.
  ::unsetenv("MARVESK5_CONFIG");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  // A name that no other run shares, for a wrapper's log files (a process id comes back): the
  // wrapper's words may use it as %q{MV5_TEST_RUN_ID}.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  ::setenv("MV5_TEST_RUN_ID", std::to_string(now).c_str(), 1);
  std::vector<std::string> words = wrapper_words();
  words.push_back(r.program);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  for (const std::string& a : r.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// Shares the caller's deadline rather than starting a new one. A program still running then is
// killed and reaped, which gives 137 (128 + 9).
int wait_status(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int st = 0;
  for (;;) {
    pid_t got = ::waitpid(pid, &st, WNOHANG);
    if (got == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      break;
    }
    ::usleep(1000);
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

// Whether the program waits in a read of its standard input, by the kernel's view of its current
// system call; unknown (taken as yes) where that view cannot be read.
bool waiting_for_input(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fd;
  // For a blocked process the line starts with the call's number in decimal and its first argument
  // in hex, so descriptor 0 reads as 0x0.
  if (!(f >> number >> fd)) return true;
  return number == SYS_read && fd == "0x0";
}

}  // namespace

Outcome run(const Run& r) {
  const std::string& home = clean_home();
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    if (r.no_stdin) {
      int devnull = ::open("/dev/null", O_RDONLY);
      ::dup2(devnull, 0);
    } else {
      ::dup2(in[0], 0);
    }
    if (r.stdout_file.empty()) {
      ::dup2(out[1], 1);
    } else {
      int fd = ::open(r.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, 1);
      ::close(fd);
    }
    ::dup2(err[1], 2);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::close(err[0]);
    ::close(err[1]);
    exec_child(r, home);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  std::size_t sent = 0;
  if (r.no_stdin || r.input.empty()) {
    ::close(in[1]);
    in[1] = -1;
  }
  Outcome o;
  auto deadline = std::chrono::steady_clock::now() + scaled(r.timeout);
  bool out_open = true, err_open = true;
  bool signalled = false;
  char buf[65536];
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int iout = -1, ierr = -1, iin = -1;
    if (out_open) {
      fds[n] = {out[0], POLLIN, 0};
      iout = n++;
    }
    if (err_open) {
      fds[n] = {err[0], POLLIN, 0};
      ierr = n++;
    }
    if (in[1] >= 0) {
      fds[n] = {in[1], POLLOUT, 0};
      iin = n++;
    }
    const bool signal_pending = r.signal != 0 && !signalled;
    int ready = ::poll(fds, static_cast<nfds_t>(n), signal_pending ? 1 : 100);
    if (std::chrono::steady_clock::now() > deadline) break;
    if (signal_pending && (!r.signal_when || r.signal_when())) {
      ::kill(pid, r.signal);
      signalled = true;
    }
    if (ready <= 0) continue;
    if (iout >= 0 && fds[iout].revents) {
      ssize_t got = ::read(out[0], buf, sizeof buf);
      if (got <= 0)
        out_open = false;
      else
        o.out.append(buf, static_cast<std::size_t>(got));
    }
    if (ierr >= 0 && fds[ierr].revents) {
      ssize_t got = ::read(err[0], buf, sizeof buf);
      if (got <= 0)
        err_open = false;
      else
        o.err.append(buf, static_cast<std::size_t>(got));
    }
    if (iin >= 0 && fds[iin].revents) {
      ssize_t put = ::write(in[1], r.input.data() + sent,
                            std::min<std::size_t>(r.input.size() - sent, 65536));
      if (put <= 0)
        sent = r.input.size();
      else
        sent += static_cast<std::size_t>(put);
      if (sent >= r.input.size()) {
        ::close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  o.status = wait_status(pid, deadline);
  return o;
}

Outcome run_in_terminal(const Run& r) {
  const std::string& home = clean_home();
  int master = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = r.columns;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error("forkpty");
  if (pid == 0) {
    if (!r.stdout_file.empty()) {
      const int fd = ::open(r.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, 1);
      ::close(fd);
    }
    exec_child(r, home);
  }
  bool signalled = false;
  Outcome o;
  auto deadline = std::chrono::steady_clock::now() + scaled(r.timeout);
  // Type the input a line at a time, each once the terminal has been quiet for a moment, so the
  // program reads it as a user's typing.
  std::size_t sent = 0;
  char buf[65536];
  auto quiet_since = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p{master, POLLIN, 0};
    int ready = ::poll(&p, 1, 20);
    if (std::chrono::steady_clock::now() > deadline) break;
    if (ready > 0) {
      ssize_t got = ::read(master, buf, sizeof buf);
      if (got <= 0) break;  // EIO: the program has ended
      o.out.append(buf, static_cast<std::size_t>(got));
      quiet_since = std::chrono::steady_clock::now();
      if (r.signal != 0 && !signalled && !r.signal_once_shown.empty() &&
          o.out.find(r.signal_once_shown) != std::string::npos) {
        ::kill(pid, r.signal);
        signalled = true;
      }
      continue;
    }
    // A line typed before the program waits for it would be echoed ahead of the prompt.
    if (sent < r.input.size() &&
        std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(60) &&
        waiting_for_input(pid)) {
      std::size_t nl = r.input.find('\n', sent);
      std::size_t end = nl == std::string::npos ? r.input.size() : nl + 1;
      if (::write(master, r.input.data() + sent, end - sent) < 0) break;
      sent = end;
      quiet_since = std::chrono::steady_clock::now();
    } else if (sent >= r.input.size() && !r.input.empty() && r.input.back() != '\n') {
      // nothing more to type
    }
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) {
      // Drain what is left, then report.
      while (::poll(&p, 1, 50) > 0) {
        ssize_t got = ::read(master, buf, sizeof buf);
        if (got <= 0) break;
        o.out.append(buf, static_cast<std::size_t>(got));
      }
      ::close(master);
      o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return o;
    }
  }
  ::close(master);
  o.status = wait_status(pid, deadline);
  return o;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

bool running_as_root() { return ::geteuid() == 0; }

// Tries it in a child, since a process that has given up root cannot take it back. setuid from
// root changes the real id too, which is the one access checks. A caller without the right to
// switch users gets false.
bool can_run_as(int uid, const std::string& program, const std::string& folder) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const auto id = static_cast<uid_t>(uid);
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(1);
    const bool ok =
        ::access(program.c_str(), X_OK) == 0 && ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
    ::_exit(ok ? 0 : 1);
  }
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid) return false;
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

std::string marvesk5() { return MV5_BINARY; }
std::string mvsetup5() { return MV5_SETUP_BINARY; }
std::string test_data(const std::string& name) { return std::string(MV5_TEST_DATA) + "/" + name; }
std::string example(const std::string& name) { return std::string(MV5_EXAMPLES) + "/" + name; }

// Drops each carriage return, not just those before a line feed: "a\r\nb\r" becomes "a\nb".
std::string without_cr(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace mv5test
