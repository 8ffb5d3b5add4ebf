// Faults of the files the programs write: what stands at an output's name (a device, a pipe, a
// socket, a link, a loop of links, another user's file in a sticky folder), a file that appears
// at the name while the run works, owners and groups of a replaced file, names as long as the
// file system takes, temporary files of runs that were killed, and the syncs that make a
// replaced file survive a crash.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "faults_common.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

Outcome run_shell(const std::string& script, const std::string& cwd) {
  Run r;
  r.program = "/bin/sh";
  r.args = {"-c", script};
  r.cwd = cwd;
  r.no_stdin = true;
  return run(r);
}

std::string shell_quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int file_mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

Outcome setup(const Folder& f, const std::vector<std::string>& args, Run r = {}) {
  r.program = mvsetup5();
  r.args = args;
  r.cwd = f.dir.path();
  r.no_stdin = r.input.empty();
  return run(r);
}

struct stat lstat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::string link_text(const std::string& path) {
  char buf[256] = {};
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary files of an output in the folder's listing.
std::vector<std::string> temporaries(const TempDir& dir, const std::string& output) {
  std::vector<std::string> found;
  for (const std::string& name : dir.list()) {
    if (name.rfind("." + output + ".mv5-", 0) == 0) found.push_back(name);
  }
  return found;
}

// A unix socket bound at path, left in place (the listening end is closed at once).
bool make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  path.copy(addr.sun_path, path.size());
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// What is not a regular file, made at a name in the folder; false when it cannot be made here.
enum class Kind { kFifo, kSocket, kDevice, kDirectory, kLinkToNull, kLinkToStdout };

bool make(const Folder& f, const std::string& name, Kind kind) {
  const std::string path = f.path(name);
  switch (kind) {
    case Kind::kFifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case Kind::kSocket:
      return make_socket(path);
    case Kind::kDevice:  // a null device of our own: the test never risks the system's
      return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case Kind::kDirectory:
      return ::mkdir(path.c_str(), 0755) == 0;
    case Kind::kLinkToNull:
      return ::symlink("/dev/null", path.c_str()) == 0;
    case Kind::kLinkToStdout:
      return ::symlink("/dev/stdout", path.c_str()) == 0;
  }
  return false;
}

struct NotRegular {
  Kind kind;
  const char* what;
};
const NotRegular kNotRegular[] = {
    {Kind::kFifo, "a named pipe"},
    {Kind::kSocket, "a socket"},
    {Kind::kDevice, "a device"},
    {Kind::kDirectory, "a directory"},
    {Kind::kLinkToNull, "a link to /dev/null"},
    {Kind::kLinkToStdout, "a link to /dev/stdout"},
};

// ---- what is not a regular file is never replaced ---------------------------------------------

TEST(FaultsOutputsNotRegular, KeyFileWithForceReplacesOnlyARegularFile) {
  for (const NotRegular& c : kNotRegular) {
    SCOPED_TRACE(c.what);
    Folder f;
    if (!make(f, "keys.new", c.kind)) {
      if (c.kind == Kind::kDevice) continue;  // no device nodes here
      FAIL() << "cannot make " << c.what;
    }
    const struct stat before = lstat_of(f.path("keys.new"));
    const std::vector<std::string> names = f.dir.list();
    Outcome o = setup(f, {"--new-keys", "keys.new", "-f"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "mvsetup5: error: cannot replace the key file 'keys.new': it is not a regular file\n"
              "mvsetup5: hint: name a new file, or a regular file to replace with -f\n");
    const struct stat after = lstat_of(f.path("keys.new"));
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(f.dir.list(), names);
  }
}

TEST(FaultsOutputsNotRegular, ConfigurationReplacesOnlyARegularFile) {
  for (const NotRegular& c : kNotRegular) {
    for (const char* force : {"-f", ""}) {
      SCOPED_TRACE(std::string(c.what) + " " + force);
      Folder f;
      ASSERT_EQ(::unlink(f.path("CONFIG.MV5").c_str()), 0);
      if (!make(f, "CONFIG.MV5", c.kind)) {
        if (c.kind == Kind::kDevice) continue;
        FAIL() << "cannot make " << c.what;
      }
      const struct stat before = lstat_of(f.path("CONFIG.MV5"));
      const std::vector<std::string> names = f.dir.list();
      std::vector<std::string> args = {"--defaults"};
      if (*force != '\0') args.emplace_back(force);
      Outcome o = setup(f, args);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err,
                "mvsetup5: error: cannot replace 'CONFIG.MV5': it is not a regular file\n"
                "mvsetup5: hint: remove it first, or run mvsetup5 in another folder\n");
      const struct stat after = lstat_of(f.path("CONFIG.MV5"));
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(f.dir.list(), names);
    }
  }
}

// marvesk5 writes a device directly, as ever, and never puts a file in its place.
TEST(FaultsOutputsNotRegular, BatchWritesADeviceDirectly) {
  for (const char* force : {"-f", "-q"}) {
    Folder f;
    ASSERT_TRUE(make(f, "null", Kind::kLinkToNull));
    for (const char* output : {"/dev/null", "null"}) {
      Outcome o = f.batch({"encode", force, "-k", "keys.txt", "-o", output, "plain.txt"});
      EXPECT_EQ(o.status, 0) << output << " " << force;
      EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(link_text(f.path("null")), "/dev/null");
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(f.dir.list(),
              (std::vector<std::string>{"CONFIG.MV5", "keys.txt", "null", "plain.txt"}));
  }
}

// ---- a file that appears at the output's name during the run ---------------------------------

// A run whose input is a pipe held open, so that it works while the intruder acts. The pipe
// has its writer before the run opens it: a run that came first would read it as empty.
std::string waiting_run(const std::string& output, const char* force) {
  return "exec 3<>fifo\n" + shell_quoted(marvesk5()) + " encode -q " + force + " -k keys.txt -o " +
         output +
         " fifo 2>err.txt 3>&- &\n"
         "pid=$!\n"
         "printf 'first line\\n' >&3\n"
         "i=0\n"
         "while [ $i -lt 3000 ] && ! ls -a | grep -q '^\\." +
         output + "\\.mv5-'; do sleep 0.01; i=$((i+1)); done\n";
}

TEST(FaultsOutputsAppeared, BatchWithoutForceLeavesAFileThatAppearedDuringTheRun) {
  Folder f("first line\r\n");
  ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status, 0);
  const std::string coded = f.dir.read("coded.mv5");
  struct Case {
    const char* name;
    std::string intruder;
    const char* force;
    int status;
    std::string err;
    std::string left;  // what out.mv5 holds at the end
  };
  const std::string appeared =
      "marvesk5: error: the output 'out.mv5' appeared during the run and was left as it is\n"
      "marvesk5: hint: run again with -f to replace it\n";
  const std::vector<Case> cases = {
      {"a file written", "printf 'theirs\\r\\n' >out.mv5\n", "", 1, appeared, "theirs\r\n"},
      {"a second run on the same name",
       shell_quoted(marvesk5()) + " encode -q -k keys.txt -o out.mv5 plain.txt\n", "", 1, appeared,
       coded},
      {"a file written, with -f", "printf 'theirs\\r\\n' >out.mv5\n", "-f", 0, "", coded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::mkfifo(f.path("fifo").c_str(), 0600), 0);
    const std::string script = waiting_run("out.mv5", c.force) + c.intruder +
                               "exec 3>&-\n"
                               "wait $pid\n"
                               "echo \"status $?\"\n"
                               "rm fifo\n";
    Outcome o = run_shell(script, f.dir.path());
    EXPECT_EQ(o.out, "status " + std::to_string(c.status) + "\n");
    EXPECT_EQ(f.dir.read("err.txt"), c.err);
    EXPECT_EQ(f.dir.read("out.mv5"), c.left);
    EXPECT_TRUE(temporaries(f.dir, "out.mv5").empty());
    ASSERT_EQ(::unlink(f.path("out.mv5").c_str()), 0);
  }
}

TEST(FaultsOutputsAppeared, ConfigurationThatAppearedWhileTheQuestionsWereAsked) {
  Folder f;
  ASSERT_EQ(::unlink(f.path("CONFIG.MV5").c_str()), 0);
  ASSERT_EQ(::mkfifo(f.path("fifo").c_str(), 0600), 0);
  const std::string script =
      shell_quoted(mvsetup5()) +
      " <fifo >out.txt 2>err.txt &\n"
      "pid=$!\n"
      "exec 3>fifo\n"
      "i=0\n"
      "while [ $i -lt 3000 ] && ! grep -q 'KIND \\[1\\]' out.txt; do sleep 0.01; i=$((i+1)); done\n"
      "printf 'theirs\\r\\n' >CONFIG.MV5\n"
      "printf '\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n' >&3\n"
      "exec 3>&-\n"
      "wait $pid\n"
      "echo \"status $?\"\n"
      "rm fifo\n";
  Outcome o = run_shell(script, f.dir.path());
  EXPECT_EQ(o.out, "status 1\n");
  EXPECT_EQ(f.dir.read("err.txt"),
            "mvsetup5: error: 'CONFIG.MV5' appeared during the run and was left as it is\n"
            "mvsetup5: hint: run 'mvsetup5' again to replace it\n");
  EXPECT_EQ(f.dir.read("CONFIG.MV5"), "theirs\r\n");
  EXPECT_TRUE(temporaries(f.dir, "CONFIG.MV5").empty());
}

// ---- owner and group of a replaced file -----------------------------------------------------

TEST(FaultsOutputsOwner, ReplacedFileKeepsItsOwnerAndGroup) {
  if (!running_as_root()) GTEST_SKIP() << "only root may give a file to another user";
  struct Case {
    const char* how;
    std::string output;
  };
  const std::vector<Case> cases = {{"batch", "f.mv5"}, {"dialogue", "f.mv5"}, {"keys", "f.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Folder f;
    f.dir.write(c.output, "old\r\n");
    ASSERT_EQ(::chown(f.path(c.output).c_str(), kUnprivilegedUid, kUnprivilegedUid), 0);
    ASSERT_EQ(::chmod(f.path(c.output).c_str(), 0600), 0);
    Outcome o;
    if (std::string(c.how) == "batch") {
      o = f.batch({"encode", "-f", "-k", "keys.txt", "-o", c.output, "plain.txt"});
      EXPECT_EQ(o.err, "");
    } else if (std::string(c.how) == "dialogue") {
      o = f.dialogue('E', {"plain.txt", c.output});
    } else {
      o = setup(f, {"--new-keys", c.output, "-f"});
      EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(o.status, 0) << o.out;
    const struct stat st = lstat_of(f.path(c.output));
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(kUnprivilegedUid));
    EXPECT_EQ(st.st_gid, static_cast<gid_t>(kUnprivilegedUid));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(f.dir.read(c.output), "old\r\n");
  }
}

// As an unprivileged user, in folders open to every user.
class FaultsOutputsAsNobody : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!running_as_root()) GTEST_SKIP() << "the tests run as root to drop to another user";
    ASSERT_EQ(::chmod(f.dir.path().c_str(), 0755), 0);
    for (const char* name : {"CONFIG.MV5", "keys.txt", "plain.txt"}) {
      ASSERT_EQ(::chmod(f.path(name).c_str(), 0644), 0);
    }
    for (const char* name : {"out", "sticky"}) {
      ASSERT_EQ(::mkdir(f.path(name).c_str(), 0777), 0);
      ASSERT_EQ(::chmod(f.path(name).c_str(), 0777), 0);
    }
    ASSERT_EQ(::chmod(f.path("sticky").c_str(), 01777), 0);
    if (!can_run_as(kUnprivilegedUid, marvesk5(), f.path("out"))) {
      GTEST_SKIP() << "an unprivileged user cannot reach the built program here";
    }
    r.uid = kUnprivilegedUid;
  }
  // A file of root's that every user may write.
  void theirs(const std::string& name) {
    f.dir.write(name, "theirs\r\n");
    ASSERT_EQ(::chmod(f.path(name).c_str(), 0666), 0);
  }

  Folder f;
  mv5test::Run r;
};

TEST_F(FaultsOutputsAsNobody, OwnerThatCannotBeKeptIsANoticeInTheBatchOnly) {
  theirs("out/f.mv5");
  Outcome b = f.batch({"encode", "-f", "-k", "keys.txt", "-o", "out/f.mv5", "plain.txt"}, r);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(b.err,
            "marvesk5: notice: the output 'out/f.mv5' cannot keep its owner and group: the new "
            "file is yours\n");
  EXPECT_EQ(lstat_of(f.path("out/f.mv5")).st_uid, static_cast<uid_t>(kUnprivilegedUid));
  EXPECT_EQ(lstat_of(f.path("out/f.mv5")).st_mode & 07777, 0666u);

  theirs("out/g.mv5");
  Outcome d = f.dialogue('E', {"plain.txt", "out/g.mv5"}, r);
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(d.err, "");
  EXPECT_EQ(lstat_of(f.path("out/g.mv5")).st_uid, static_cast<uid_t>(kUnprivilegedUid));
}

// In a folder with the sticky bit only the owner of a file, or of the folder, may rename over
// it: the run is refused before any work, and the file stays as it was.
TEST_F(FaultsOutputsAsNobody, StickyFolderRefusesAnotherUsersFileBeforeTheWork) {
  theirs("sticky/theirs.mv5");
  const std::string sticky =
      "in a folder with the sticky bit only the owner of the file or of the folder may replace "
      "it\n";
  Outcome b =
      f.batch({"encode", "-f", "-k", "keys.txt", "-o", "sticky/theirs.mv5", "plain.txt"}, r);
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.err, "marvesk5: error: cannot replace the output 'sticky/theirs.mv5': " + sticky +
                       "marvesk5: hint: name another output file\n");

  Outcome k = setup(f, {"--new-keys", "sticky/theirs.mv5", "-f"}, r);
  EXPECT_EQ(k.status, 1);
  EXPECT_EQ(k.err, "mvsetup5: error: cannot replace the key file 'sticky/theirs.mv5': " + sticky +
                       "mvsetup5: hint: name a new file, or a regular file to replace with -f\n");

  // The dialogue says why and asks again.
  Outcome d = f.dialogue('E', {"plain.txt", "sticky/theirs.mv5", "out/coded.mv5"}, r);
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_TRUE(shows(d.out, {kNamePrompt,
                            "Cannot open \"sticky/theirs.mv5\" for writing: Operation not "
                            "permitted",
                            kNamePrompt}))
      << d.out;

  EXPECT_EQ(f.dir.read("sticky/theirs.mv5"), "theirs\r\n");
  EXPECT_EQ(names_in(f.path("sticky")), std::vector<std::string>{"theirs.mv5"});

  // A file of one's own in the same folder is replaced.
  Outcome mine = f.batch({"encode", "-k", "keys.txt", "-o", "sticky/mine.mv5", "plain.txt"}, r);
  ASSERT_EQ(mine.status, 0) << mine.err;
  Outcome again =
      f.batch({"encode", "-f", "-k", "keys.txt", "-o", "sticky/mine.mv5", "plain.txt"}, r);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(names_in(f.path("sticky")), (std::vector<std::string>{"mine.mv5", "theirs.mv5"}));
}

// ---- links that lead nowhere ----------------------------------------------------------------

TEST(FaultsOutputsLinks, LoopOfSymbolicLinksIsRefused) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string output;
  };
  const std::vector<Case> cases = {
      {{{"loop", "loop"}}, "loop"},
      {{{"a", "b"}, {"b", "a"}}, "a"},
      {{{"deep", "a"}, {"a", "b"}, {"b", "a"}}, "deep"},
  };
  for (const Case& c : cases) {
    for (const char* force : {"-q", "-f"}) {
      SCOPED_TRACE(c.output + " " + force);
      Folder f;
      for (const auto& [name, target] : c.links) {
        ASSERT_EQ(::symlink(target.c_str(), f.path(name).c_str()), 0);
      }
      const std::vector<std::string> names = f.dir.list();
      Outcome b = f.batch({"encode", force, "-k", "keys.txt", "-o", c.output, "plain.txt"});
      EXPECT_EQ(b.status, 1);
      EXPECT_EQ(b.err, "marvesk5: error: cannot open the output '" + c.output +
                           "': Too many levels of symbolic links\n");
      Outcome d = f.dialogue('E', {"plain.txt", c.output, "coded.mv5"});
      EXPECT_EQ(d.status, 0) << d.out;
      EXPECT_TRUE(shows(
          d.out, {kNamePrompt,
                  "Cannot open \"" + c.output + "\" for writing: Too many levels of symbolic links",
                  kNamePrompt}))
          << d.out;
      ASSERT_EQ(::unlink(f.path("coded.mv5").c_str()), 0);
      EXPECT_EQ(f.dir.list(), names);
      for (const auto& [name, target] : c.links) EXPECT_EQ(link_text(f.path(name)), target);
    }
  }
}

// ---- names as long as the file system takes -------------------------------------------------

TEST(FaultsOutputsNames, EveryNameTheFileSystemTakesCanBeWritten) {
  for (std::size_t length : {243u, 244u, 250u, 255u}) {
    SCOPED_TRACE(length);
    Folder f;
    const std::string coded = std::string(length - 4, 'c') + ".mv5";
    const std::string keys = std::string(length - 4, 'k') + ".txt";
    Outcome made = f.batch({"encode", "-q", "-k", "keys.txt", "-o", coded, "plain.txt"});
    EXPECT_EQ(made.status, 0) << made.err;
    const std::string first = f.dir.read(coded);
    EXPECT_NE(first, "");
    f.dir.write(coded, "old\r\n");
    Outcome forced = f.batch({"encode", "-f", "-k", "keys.txt", "-o", coded, "plain.txt"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(f.dir.read(coded), first);
    ASSERT_EQ(::unlink(f.path(coded).c_str()), 0);
    Outcome dialogue = f.dialogue('E', {"plain.txt", coded});
    EXPECT_EQ(dialogue.status, 0) << dialogue.out;
    EXPECT_EQ(f.dir.read(coded), first);

    ASSERT_EQ(setup(f, {"--new-keys", keys}).status, 0);
    const std::string old_keys = f.dir.read(keys);
    Outcome replaced = setup(f, {"--new-keys", keys, "-f"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(f.dir.read(keys), old_keys);
    EXPECT_EQ(f.dir.list(),
              (std::vector<std::string>{"CONFIG.MV5", coded, "keys.txt", keys, "plain.txt"}));
  }
  // One byte more than a name may hold is the system's refusal.
  Folder f;
  const std::string too_long(256, 'x');
  Outcome o = f.batch({"encode", "-k", "keys.txt", "-o", too_long, "plain.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "marvesk5: error: cannot open the output '" + too_long + "': File name too long\n");
}

// ---- temporary files of runs that died ------------------------------------------------------

TEST(FaultsOutputsTemporaries, TemporaryFileOfAKilledRunIsRemovedByTheNextRun) {
  Folder f("first line\r\n");
  ASSERT_EQ(::mkfifo(f.path("fifo").c_str(), 0600), 0);
  const std::string script = waiting_run("out.mv5", "") +
                             "kill -KILL $pid\n"
                             "wait $pid\n"
                             "echo \"status $? pid $pid\"\n"
                             "exec 3>&-\n"
                             "rm fifo\n";
  Outcome killed = run_shell(script, f.dir.path());
  const std::size_t pid_at = killed.out.find(" pid ");
  ASSERT_NE(pid_at, std::string::npos) << killed.out;
  EXPECT_EQ(killed.out.substr(0, pid_at), "status 137");
  const std::string pid = killed.out.substr(pid_at + 5, killed.out.size() - pid_at - 6);
  std::vector<std::string> left = temporaries(f.dir, "out.mv5");
  ASSERT_EQ(left.size(), 1u);
  // The name carries the run's boot and process: ".out.mv5.mv5-<boot>-<pid>-<random>".
  EXPECT_TRUE(std::regex_match(
      left[0], std::regex("\\.out\\.mv5\\.mv5-[0-9a-f]{8}-" + pid + "-[A-Za-z0-9]{6}")))
      << left[0];
  EXPECT_EQ(file_mode(f.path(left[0])), 0600);

  // Files that only look like one, or are another output's, stay.
  f.dir.write(".out.mv5.mv5-notes", "mine");
  f.dir.write(".other.mv5.mv5-00000000-1-abcdef", "another output's");
  ASSERT_EQ(::chmod(f.path(".other.mv5.mv5-00000000-1-abcdef").c_str(), 0600), 0);
  // One from before the machine last started, whatever process wrote it.
  const std::string before_boot = ".out.mv5.mv5-00000000-1-abcdef";
  f.dir.write(before_boot, "partial");
  ASSERT_EQ(::chmod(f.path(before_boot).c_str(), 0600), 0);
  ASSERT_EQ(run_shell("touch -d 2001-01-01 " + before_boot, f.dir.path()).status, 0);

  Outcome next = f.batch({"encode", "-q", "-k", "keys.txt", "-o", "out.mv5", "plain.txt"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(temporaries(f.dir, "out.mv5"), std::vector<std::string>{".out.mv5.mv5-notes"});
  EXPECT_TRUE(f.dir.exists(".other.mv5.mv5-00000000-1-abcdef"));
}

TEST(FaultsOutputsTemporaries, TemporaryFileOfALiveRunIsLeftAlone) {
  Folder f("first line\r\n");
  ASSERT_EQ(::mkfifo(f.path("fifo").c_str(), 0600), 0);
  const std::string script = waiting_run("out.mv5", "-f") + shell_quoted(marvesk5()) +
                             " encode -q -f -k keys.txt -o out.mv5 plain.txt; echo \"second $?\"\n"
                             "ls -a | grep -c '^\\.out\\.mv5\\.mv5-'\n"
                             "exec 3>&-\n"
                             "wait $pid\n"
                             "echo \"first $?\"\n"
                             "rm fifo\n";
  Outcome o = run_shell(script, f.dir.path());
  EXPECT_EQ(o.out, "second 0\n1\nfirst 0\n");
  EXPECT_EQ(f.dir.read("err.txt"), "");
  EXPECT_TRUE(temporaries(f.dir, "out.mv5").empty());
}

// A run of many files reads their folder once for the temporary files of killed runs: each
// output's is still removed, and the file of an output the run does not write stays.
TEST(FaultsOutputsTemporaries, TemporariesOfKilledRunsGoWhenManyOutputsShareAFolder) {
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    Folder f("first line\r\n");
    std::vector<std::string> args = {"encode", "-q", "-j", jobs, "-k", "keys.txt"};
    auto dead_temp = [&](const std::string& output) {
      const std::string name = "." + output + ".mv5-00000000-1-abcdef";
      f.dir.write(name, "partial");
      ASSERT_EQ(::chmod(f.path(name).c_str(), 0600), 0);
      ASSERT_EQ(run_shell("touch -d 2001-01-01 " + name, f.dir.path()).status, 0);
    };
    for (int i = 0; i < 40; ++i) {
      const std::string input = "p" + std::to_string(i) + ".txt";
      f.dir.write(input, "line " + std::to_string(i) + "\r\n");
      dead_temp(input + ".mv5");
      args.push_back(input);
    }
    dead_temp("unwritten.txt.mv5");
    Outcome o = f.batch(args);
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<std::string> left;
    for (const std::string& name : f.dir.list()) {
      if (name.find(".mv5-") != std::string::npos) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{".unwritten.txt.mv5.mv5-00000000-1-abcdef"});
    EXPECT_TRUE(f.dir.exists("p0.txt.mv5"));
    EXPECT_TRUE(f.dir.exists("p39.txt.mv5"));
  }
}

// ---- syncs ----------------------------------------------------------------------------------

// The file is synced before it takes the name, and the folder after, so that a crash leaves
// either the old file or the whole new one; --no-sync leaves both out.
TEST(FaultsOutputsSync, FileSyncedBeforeTheRenameAndTheFolderAfter) {
  Folder probe;
  if (run_shell("strace -o /dev/null /bin/true", probe.dir.path()).status != 0) {
    GTEST_SKIP() << "strace cannot run here";
  }
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {{}, {"fsync", "rename", "fsync"}},
      {{"-f"}, {"fsync", "rename", "fsync"}},
      {{"--no-sync"}, {"rename"}},
      {{"--no-sync", "-f"}, {"rename"}},
  };
  for (const Case& c : cases) {
    Folder f;
    // LeakSanitizer cannot work under ptrace: a sanitizer build runs without it here.
    std::string script =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e "
        "trace=fsync,fdatasync,sync,syncfs,rename,renameat,"
        "renameat2,link,linkat -o trace.txt " +
        shell_quoted(marvesk5()) + " encode -q";
    std::string shown;
    for (const std::string& o : c.options) {
      script += " " + o;
      shown += o + " ";
    }
    SCOPED_TRACE(shown);
    script += " -k keys.txt -o out.mv5 plain.txt";
    Outcome o = run_shell(script, f.dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> calls;
    std::istringstream trace(f.dir.read("trace.txt"));
    for (std::string line; std::getline(trace, line);) {
      std::istringstream words(line);
      std::string pid, call;
      words >> pid >> call;
      call = call.substr(0, call.find('('));
      if (call.rfind("rename", 0) == 0) call = "rename";
      if (!call.empty() &&
          call.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos) {
        calls.push_back(call);
      }
    }
    EXPECT_EQ(calls, c.calls) << f.dir.read("trace.txt");
  }
}

// A run of many files syncs each file before its rename, and each folder once, after all the
// files put in it were renamed and before the run ends.
TEST(FaultsOutputsSync, ManyFilesSyncEachFolderOnceAfterItsRenames) {
  Folder probe;
  if (run_shell("strace -o /dev/null /bin/true", probe.dir.path()).status != 0) {
    GTEST_SKIP() << "strace cannot run here";
  }
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    Folder f;
    ASSERT_EQ(::mkdir(f.path("sub").c_str(), 0755), 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "sub/d.txt", "sub/e.txt"}) {
      f.dir.write(name, std::string(name) + "\r\n");
    }
    std::string script =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=fsync,rename,renameat,renameat2 "
        "-o trace.txt ";
    script += shell_quoted(marvesk5());
    script += " encode -q -j ";
    script += jobs;
    script += " -k keys.txt a.txt b.txt c.txt sub/d.txt sub/e.txt";
    Outcome o = run_shell(script, f.dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    // The calls in the order they began, whichever job made them.
    std::vector<std::string> calls;
    std::istringstream trace(f.dir.read("trace.txt"));
    for (std::string line; std::getline(trace, line);) {
      if (line.find("resumed>") != std::string::npos) continue;
      if (line.find("rename") != std::string::npos) calls.emplace_back("rename");
      if (line.find("fsync(") != std::string::npos) calls.emplace_back("fsync");
    }
    ASSERT_EQ(calls.size(), 5u + 5u + 2u) << f.dir.read("trace.txt");
    // Each file's sync before its rename; the two folders' syncs after the last rename.
    int synced = 0;
    for (std::size_t k = 0; k < 10; ++k) {
      synced += calls[k] == "fsync" ? 1 : -1;
      EXPECT_GE(synced, 0) << k;
    }
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 10, calls.end()),
              (std::vector<std::string>{"fsync", "fsync"}));
    EXPECT_TRUE(f.dir.exists("sub/e.txt.mv5"));
  }
}

TEST(FaultsOutputsSync, NoSyncIsInTheHelp) {
  Folder f;
  Outcome o = f.batch({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("      --no-sync "), std::string::npos) << o.out;
}

}  // namespace
