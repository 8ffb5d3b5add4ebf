// Output files written beside their target and put in place only at commit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recio/lines.h"
#include "recio/safe_file.h"
#include "recio_test_support.h"
#include "support/temp_dir.h"

namespace mv5::recio {
namespace {

namespace fs = std::filesystem;
using fixture::read_file;
using fixture::TempDir;
using fixture::write_file;

// Follows links and drops the file type bits, so the result compares directly with values such as
// 0600. If stat fails, the zeroed structure gives 0 and the expectation reports the path.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

bool put(OutputFile& out, const std::string& s) { return out.write(s.data(), s.size()); }

// The errno a result carries: 0 for success, -1 for a failure that is not the system's.
int err(const IoResult& r) { return r.ok() ? 0 : r.is_system() ? r.number : -1; }

using Names = std::vector<std::string>;

TEST(RecioSafeFile, TargetIsUnchangedUntilCommit) {
  TempDir dir;
  const std::string target = dir / "out.txt";
  write_file(target, "old\r\n");
  OutputFile out;
  ASSERT_EQ(err(out.open(target)), 0);
  ASSERT_TRUE(put(out, "new\r\n"));
  EXPECT_EQ(read_file(target), "old\r\n");
  Names during = dir.list();
  ASSERT_EQ(during.size(), 2u) << "the temporary file lives beside the target";
  // This counts on a sorted listing, where the dot puts the temporary name ahead of "out.txt".
  EXPECT_EQ(during[0].rfind(".out.txt", 0), 0u) << during[0];
  EXPECT_EQ(err(out.commit()), 0);
  EXPECT_EQ(read_file(target), "new\r\n");
  // The temporary file has become the target, so one name remains.
  EXPECT_EQ(dir.list(), Names{"out.txt"});
}

TEST(RecioSafeFile, AbandonLeavesTheTargetAsItWas) {
  TempDir dir;
  write_file(dir / "old.txt", "old\r\n");
  {
    OutputFile out;
    ASSERT_EQ(err(out.open(dir / "old.txt")), 0);
    ASSERT_TRUE(put(out, "new\r\n"));
    out.abandon();
  }
  {
    OutputFile out;
    ASSERT_EQ(err(out.open(dir / "new.txt")), 0);
    ASSERT_TRUE(put(out, "new\r\n"));
    out.abandon();
    // Since commit also succeeds with nothing open, its result alone does not prove that a file
    // was written.
    EXPECT_EQ(err(out.commit()), 0) << "nothing is left to commit";
  }
  {
    OutputFile out;  // destroyed without a commit
    ASSERT_EQ(err(out.open(dir / "old.txt")), 0);
    ASSERT_TRUE(put(out, "newer\r\n"));
  }
  EXPECT_EQ(read_file(dir / "old.txt"), "old\r\n");
  EXPECT_EQ(dir.list(), Names{"old.txt"});
}

TEST(RecioSafeFile, SymbolicLinkKeepsItsLink) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "links");
  write_file(dir / "real/data.txt", "old\r\n");
  fs::create_symlink("../real/data.txt", dir / "links/rel");  // relative to its directory
  fs::create_symlink(dir / "real/data.txt", dir / "links/abs");
  fs::create_symlink("rel", dir / "links/chain");                   // a link to a link
  fs::create_symlink("../real/fresh.txt", dir / "links/dangling");  // its target does not exist
  // Each round writes the link's own name, so the contents show that this round reached data.txt
  // and not an earlier one. The chain goes from "chain" to "rel" to the file, with the relative
  // text read from the links folder.
  for (const char* link : {"rel", "abs", "chain"}) {
    OutputFile out;
    ASSERT_EQ(err(out.open(dir / "links/" + link)), 0) << link;
    ASSERT_TRUE(put(out, link));
    ASSERT_EQ(err(out.commit()), 0) << link;
    EXPECT_TRUE(fs::is_symlink(dir / "links/" + link)) << link;
    EXPECT_EQ(read_file(dir / "real/data.txt"), link);
  }
  // A dangling link is followed too: the file it names is created and the link stays.
  OutputFile out;
  ASSERT_EQ(err(out.open(dir / "links/dangling")), 0);
  ASSERT_TRUE(put(out, "fresh"));
  ASSERT_EQ(err(out.commit()), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "links/dangling"));
  EXPECT_EQ(read_file(dir / "real/fresh.txt"), "fresh");
  // Both folders are listed because a temporary file could be left beside the link as well as
  // beside the real file.
  EXPECT_EQ(dir.list("real"), (Names{"data.txt", "fresh.txt"}));
  EXPECT_EQ(dir.list("links"), (Names{"abs", "chain", "dangling", "rel"}));
}

TEST(RecioSafeFile, ReplacedFileKeepsItsModeAndANewOneGetsThePlainCreateMode) {
  TempDir dir;
  write_file(dir / "kept.txt", "old");
  // The mode 0604 is one the mask below would alter: 0604 without the bits of 027 is 0600. Finding
  // 0604 afterwards shows that the old mode was put back whole.
  ASSERT_EQ(::chmod((dir / "kept.txt").c_str(), 0604), 0);
  const mode_t old_mask = ::umask(027);
  for (const char* name : {"kept.txt", "new.txt"}) {
    OutputFile out;
    ASSERT_EQ(err(out.open(dir / name)), 0) << name;
    ASSERT_TRUE(put(out, "x"));
    ASSERT_EQ(err(out.commit()), 0) << name;
  }
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir / "kept.txt"), 0604u);
  // The plain create mode 0666 without the bits of 027 is 0640.
  EXPECT_EQ(mode_of(dir / "new.txt"), 0640u);
}

TEST(RecioSafeFile, WithoutReplaceAFileThatAppearedIsLeftAsItIs) {
  TempDir dir;
  const std::string target = dir / "out.txt";
  OutputOptions once;
  once.replace = false;
  OutputFile out;
  ASSERT_EQ(err(out.open(target, once)), 0);
  ASSERT_TRUE(put(out, "ours"));
  // The target was free at the open and is taken now, so the refusal has to come from the commit
  // itself; a check at the open would miss this file.
  write_file(target, "theirs");
  EXPECT_EQ(err(out.commit()), EEXIST);
  EXPECT_EQ(read_file(target), "theirs");
  EXPECT_EQ(dir.list(), Names{"out.txt"});
  // The same object is opened again after its failed commit, so that failure must leave it closed
  // and usable.
  EXPECT_EQ(err(out.open(target, once)), EEXIST) << "found at the open as well";

  OutputFile fresh;
  // The counterpart: with nothing in the way, the same options let the commit through.
  ASSERT_EQ(err(fresh.open(dir / "new.txt", once)), 0);
  ASSERT_TRUE(put(fresh, "ours"));
  EXPECT_EQ(err(fresh.commit()), 0);
  EXPECT_EQ(read_file(dir / "new.txt"), "ours");
}

TEST(RecioSafeFile, LongNamesGetTemporaryNamesOfTheirOwnWithinTheLimit) {
  TempDir dir;
  // The names are 255, 255 and 241 bytes long. The first two already fill the usual Linux limit
  // for one name, so a temporary name cannot just add to them, and all three share 240 bytes, so
  // cutting them short could make their temporary names collide.
  const std::string shared(240, 'n');
  const std::vector<std::string> names = {shared + std::string(15, 'a'),
                                          shared + std::string(15, 'b'), shared + "c"};
  // All outputs are open at once, which is what could make the names clash. The pointers keep each
  // object at its address while the vector grows.
  std::vector<std::unique_ptr<OutputFile>> outs;
  for (const std::string& name : names) {
    outs.push_back(std::make_unique<OutputFile>());
    ASSERT_EQ(err(outs.back()->open(dir / name)), 0) << name.size();
    ASSERT_TRUE(put(*outs.back(), name.substr(name.size() - 1)));
  }
  const Names during = dir.list();
  // Three entries mean three different temporary names.
  ASSERT_EQ(during.size(), 3u);
  for (const std::string& temp : during) EXPECT_LE(temp.size(), 255u) << temp;
  for (auto& out : outs) EXPECT_EQ(err(out->commit()), 0);
  EXPECT_EQ(dir.list(), (Names{names[0], names[1], names[2]}));
  // Each file got the last letter of its name, so "b" shows that the contents were not swapped
  // between the outputs.
  EXPECT_EQ(read_file(dir / names[1]), "b");
}

TEST(RecioSafeFile, LoopOfLinksIsRefusedNotReplaced) {
  TempDir dir;
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  OutputFile out;
  // Following the links has to stop with an error. Taking the unresolved name as the target would
  // replace link "a" by a file.
  EXPECT_EQ(err(out.open(dir / "a")), ELOOP);
  EXPECT_TRUE(fs::is_symlink(dir / "a"));
  EXPECT_EQ(dir.list(), (Names{"a", "b"}));
}

TEST(RecioSafeFile, DeviceIsWrittenDirectlyAndAFullOneFailsAtFlush) {
  OutputFile out;
  ASSERT_EQ(err(out.open("/dev/full")), 0);
  BufferedSink buffered(out);
  // The sink only stores these ten bytes, so no error can be known yet.
  buffered.put("a record\r\n");
  EXPECT_EQ(buffered.error(), 0) << "the failure comes when the buffer goes out";
  EXPECT_FALSE(buffered.flush());
  EXPECT_EQ(buffered.error(), ENOSPC);
  // The commit succeeds although the flush failed, since the error was met by the sink. Code that
  // writes through a sink must check its flush before it trusts the commit.
  EXPECT_EQ(err(out.commit()), 0);
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a device is never replaced";

  OutputFile null;
  ASSERT_EQ(err(null.open("/dev/null")), 0);
  EXPECT_TRUE(put(null, "gone"));
  EXPECT_EQ(err(null.commit()), 0);
}

TEST(RecioSafeFile, PipeNamedThroughAProcLinkIsWrittenDirectly) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    // The link's text ("pipe:[...]") names no file; the pipe itself is the output.
    OutputFile out;
    // Opening the /proc name gives a further write end of the same pipe, so the output does not
    // depend on the test's own descriptor.
    ASSERT_EQ(err(out.open("/proc/self/fd/" + std::to_string(fds[1]))), 0);
    ASSERT_TRUE(put(out, "through\r\n"));
    EXPECT_EQ(err(out.commit()), 0);
  }
  ::close(fds[1]);
  // The zeroed buffer ends the string after the nine bytes read: seven letters, CR and LF.
  char buf[32] = {};
  EXPECT_EQ(::read(fds[0], buf, sizeof buf), 9);
  EXPECT_EQ(std::string(buf), "through\r\n");
  ::close(fds[0]);
}

TEST(RecioSafeFile, NamedPipeWithoutAReaderIsRefusedRatherThanWaitedFor) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  OutputFile out;
  // A blocking open for writing would wait here until a reader came; ENXIO is what a non-blocking
  // one gives when there is none.
  EXPECT_EQ(err(out.open(fifo)), ENXIO);
  // O_NONBLOCK lets the read end open at once though no writer is there yet.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(err(out.open(fifo)), 0);
  ASSERT_TRUE(put(out, "abc"));
  EXPECT_EQ(err(out.commit()), 0);
  char buf[8] = {};
  EXPECT_EQ(::read(reader, buf, sizeof buf), 3);
  ::close(reader);
  // The pipe was written directly: it is still there and no temporary file was made beside it.
  EXPECT_EQ(dir.list(), Names{"fifo"});
}

TEST(RecioSafeFile, TargetsThatCannotBeWritten) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  OutputFile out;
  // One object takes all four refusals in turn, so a failed open must not spoil the next. A folder
  // gives EISDIR, and so does a name ending in a slash even if nothing has that name; a missing
  // parent folder and an empty name give ENOENT.
  EXPECT_EQ(err(out.open(dir / "sub")), EISDIR);
  EXPECT_EQ(err(out.open(dir / "none/out.txt")), ENOENT);
  EXPECT_EQ(err(out.open("")), ENOENT);
  EXPECT_EQ(err(out.open(dir / "new/")), EISDIR);
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(dir.list(), Names{"sub"});
}

TEST(RecioSafeFile, OpenForReadingRefusesWhatIsNotAReadableFile) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  // Cleared so that the EISDIR below cannot be left over from an earlier call.
  errno = 0;
  // The system lets a folder be opened for reading, so the function has to find out for itself and
  // set errno.
  EXPECT_EQ(open_for_reading(dir / "sub"), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(open_for_reading(dir / "missing"), -1);
  EXPECT_EQ(errno, ENOENT);
  write_file(dir / "file", "x");
  int fd = open_for_reading(dir / "file");
  ASSERT_GE(fd, 0);
  ::close(fd);
}

TEST(RecioSafeFile, PipeIsReadOnceItsWriterComes) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer opens the pipe only after the reader has come to it: the reader waits for it
  // instead of taking the pipe for an empty file.
  std::thread writer([fifo] {
    ::usleep(200 * 1000);
    // This open waits until the pipe has a reader, so neither side can miss the other.
    int w = ::open(fifo.c_str(), O_WRONLY);
    if (w < 0) return;
    (void)!::write(w, "late line\n", 10);
    ::close(w);
  });
  // The writer sleeps for 200 ms first, so the reader normally gets here before it. An open or
  // first read that did not wait would find no writer and report the end of the data.
  int fd = open_for_reading(fifo);
  ASSERT_GE(fd, 0);
  FdSource source(fd, true);
  LineReader lines(source, LineRules::kFile);
  ASSERT_EQ(lines.next(), LineReader::Status::kOk);
  EXPECT_EQ(lines.line(), "late line");
  // The end comes once the writer has closed its side.
  EXPECT_EQ(lines.next(), LineReader::Status::kEnd);
  writer.join();
}

TEST(RecioSafeFile, FileIdentitySeesThroughLinks) {
  TempDir dir;
  write_file(dir / "a", "a");
  write_file(dir / "b", "b");
  fs::create_symlink(dir / "a", dir / "sym");
  fs::create_hard_link(dir / "a", dir / "hard");
  const FileId a = file_id(dir / "a");
  EXPECT_TRUE(a.valid);
  // The link and the hard link are other names for one file, so comparing names would miss them.
  EXPECT_TRUE(file_id(dir / "sym") == a);
  EXPECT_TRUE(file_id(dir / "hard") == a);
  EXPECT_FALSE(file_id(dir / "b") == a);
  // An invalid identity equals nothing, not even another one for the same name, so two missing
  // files are not taken for one file.
  EXPECT_FALSE(file_id(dir / "missing") == file_id(dir / "missing")) << "no file, no identity";
  int fd = open_for_reading(dir / "sym");
  ASSERT_GE(fd, 0);
  // An identity taken from an open descriptor matches one taken by name.
  EXPECT_TRUE(file_id(fd) == a);
  ::close(fd);
}

TEST(RecioSafeFile, PrivateFileIsNeverMadeOverAnExistingFileWithoutReplace) {
  TempDir dir;
  write_file(dir / "keys.txt", "old keys\r\n");
  fs::create_symlink(dir / "elsewhere.txt", dir / "link");  // a dangling link is not followed
  for (const char* name : {"keys.txt", "link"}) {
    OutputFile out;
    // Even a link to nothing counts as existing, unlike in the plain open, which writes through
    // it.
    EXPECT_EQ(err(out.open_private(dir / name, false)), EEXIST) << name;
    EXPECT_FALSE(out.is_open());
  }
  EXPECT_EQ(read_file(dir / "keys.txt"), "old keys\r\n");
  // No "elsewhere.txt" appears, so the link was not followed.
  EXPECT_EQ(dir.list(), (Names{"keys.txt", "link"}));
}

TEST(RecioSafeFile, PrivateFileHasModeSixHundredWhateverTheMaskAndTheOldMode) {
  TempDir dir;
  write_file(dir / "old.txt", "old");
  ASSERT_EQ(::chmod((dir / "old.txt").c_str(), 0644), 0);
  struct Case {
    const char* name;
    bool replace;
    mode_t mask;
  };
  // Mask 0 would let through any extra bits asked for at creation. Mask 0277 would take the
  // owner's write bit, turning 0600 into 0400, so the mode must be set apart from the create call.
  // The old file starts at 0644 and must not keep that mode, as a plain output would.
  const Case cases[] = {
      {"new.txt", false, 0},
      {"strict.txt", false, 0277},
      {"old.txt", true, 022},
      {"fresh.txt", true, 077},  // replace given, but nothing to replace
  };
  for (const Case& c : cases) {
    // The mask belongs to the whole process, so the results are gathered first and judged after it
    // is restored; a failing ASSERT between would leave it changed for later tests.
    const mode_t old_mask = ::umask(c.mask);
    OutputFile out;
    const int opened = err(out.open_private(dir / c.name, c.replace));
    const bool written = opened == 0 && put(out, "keys");
    const int committed = err(out.commit());
    ::umask(old_mask);
    ASSERT_EQ(opened, 0) << c.name;
    ASSERT_TRUE(written) << c.name;
    ASSERT_EQ(committed, 0) << c.name;
    EXPECT_EQ(read_file(dir / c.name), "keys") << c.name;
    EXPECT_EQ(mode_of(dir / c.name), 0600u) << c.name;
  }
  EXPECT_EQ(dir.list(), (Names{"fresh.txt", "new.txt", "old.txt", "strict.txt"}));
}

TEST(RecioSafeFile, PrivateFileNotCommittedLeavesNothingBehind) {
  TempDir dir;
  write_file(dir / "old.txt", "old");
  {
    OutputFile out;
    ASSERT_EQ(err(out.open_private(dir / "new.txt", false)), 0);
    ASSERT_TRUE(put(out, "half"));
    out.abandon();
  }
  {
    OutputFile out;  // destroyed without a commit
    ASSERT_EQ(err(out.open_private(dir / "old.txt", true)), 0);
    ASSERT_TRUE(put(out, "half"));
  }
  EXPECT_EQ(read_file(dir / "old.txt"), "old");
  EXPECT_EQ(dir.list(), Names{"old.txt"});

  // A folder is never replaced: refused at the open, and at the rename when it takes the name
  // during the run; either leaves what was there and no temporary file.
  fs::create_directory(dir / "sub");
  OutputFile refused;
  // Even with replace given a folder is refused, and with EEXIST, where the plain open gives
  // EISDIR.
  EXPECT_EQ(err(refused.open_private(dir / "sub", true)), EEXIST);
  write_file(dir / "later", "old");
  OutputFile out;
  ASSERT_EQ(err(out.open_private(dir / "later", true)), 0);
  ASSERT_TRUE(put(out, "keys"));
  // Swaps the file for a folder between open and commit, so the check at the open has already
  // passed and the commit must refuse by itself.
  fs::remove(dir / "later");
  fs::create_directory(dir / "later");
  EXPECT_EQ(err(out.commit()), EEXIST);
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  EXPECT_TRUE(fs::is_directory(dir / "later"));
  EXPECT_EQ(dir.list(), (Names{"later", "old.txt", "sub"}));
}

TEST(RecioSafeFile, SignalWaitsUntilThePrivateFileIsInPlace) {
  TempDir dir;
  for (bool replace : {false, true}) {
    // In the second round the file is left from the first with the very contents expected, so it
    // is overwritten to make the new write visible.
    if (replace) write_file(dir / "keys.txt", "old");
    // The signal is meant to end the process, so the work runs in a child and the parent reads its
    // fate.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      OutputFile out;
      // The exit codes tell which step failed. _exit leaves without running the test program's own
      // exit steps in the child.
      if (err(out.open_private(dir / "keys.txt", replace)) != 0) ::_exit(90);
      ::raise(SIGTERM);
      // The SIGTERM raised above is held while the file is open, so this write and commit still
      // run; the signal takes effect when the commit lets it go.
      if (!put(out, "all the keys") || err(out.commit()) != 0) ::_exit(91);
      ::_exit(92);  // the held signal ends the process before this
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // No cleanup handlers are installed here, so the child must die by the signal itself and not
    // exit with a status.
    ASSERT_TRUE(WIFSIGNALED(status)) << replace;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read_file(dir / "keys.txt"), "all the keys") << replace;
    EXPECT_EQ(dir.list(), Names{"keys.txt"}) << replace;
  }
}

TEST(RecioSafeFile, OutputRefusedWhenItIsAFileReadOrExists) {
  TempDir dir;
  for (const char* name : {"in.txt", "keys.txt", "config.txt", "other.txt"}) {
    write_file(dir / name, name);
  }
  fs::create_symlink(dir / "in.txt", dir / "in-link");
  fs::create_hard_link(dir / "keys.txt", dir / "keys-hard");
  // The order is input, key file, configuration, and it decides which refusal a match gives.
  const ReadFiles read{file_id(dir / "in.txt"), file_id(dir / "keys.txt"),
                       file_id(dir / "config.txt")};
  struct Case {
    std::string name;
    bool force;
    OutputRefusal expected;
  };
  // Force lifts only the refusal for an existing file, not the one for a file being read. Identity
  // is checked before existence: config.txt without force gives kIsConfig, though it exists too.
  const Case cases[] = {
      {dir / "in.txt", true, OutputRefusal::kIsInput},
      {dir / "in-link", true, OutputRefusal::kIsInput},
      {dir / "keys-hard", true, OutputRefusal::kIsKeyFile},
      {dir / "config.txt", false, OutputRefusal::kIsConfig},
      {dir / "other.txt", false, OutputRefusal::kExists},
      {dir / "other.txt", true, OutputRefusal::kNone},
      {dir / "new.txt", false, OutputRefusal::kNone},
      {"/dev/null", false, OutputRefusal::kNone},  // written directly, nothing lost
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refuse_output(c.name, read, c.force), c.expected) << c.name << " " << c.force;
  }

  // Standard output redirected onto the input is the input; "-" never counts as existing.
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  // Empties the buffer while standard output is still the real one; otherwise waiting test output
  // could end up in the files below.
  std::fflush(stdout);
  for (const char* onto : {"in.txt", "other.txt"}) {
    const int fd = ::open((dir / onto).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    // Only this call runs while redirected. Standard output is restored before the expectation, so
    // a failure message does not land in the file.
    const OutputRefusal got = refuse_output("-", read, false);
    ::dup2(saved, STDOUT_FILENO);
    EXPECT_EQ(got, std::string(onto) == "in.txt" ? OutputRefusal::kIsInput : OutputRefusal::kNone)
        << onto;
  }
  ::close(saved);
}

TEST(RecioSafeFile, InputIsAFileOrStandardInputByTheDashRule) {
  TempDir dir;
  write_file(dir / "-", "a file named dash");
  const fs::path was = fs::current_path();
  // The name "-" has to be looked up in the current folder to mean the file made above, so the
  // test moves there and goes back before it ends.
  fs::current_path(dir / "");
  InputFd in;
  ASSERT_EQ(err(open_input("-", Dash::kStandardStream, in)), 0);
  EXPECT_EQ(in.fd, STDIN_FILENO);
  // Standard input is lent, not owned, so the caller must not close it; the file opened next is
  // owned and is closed here.
  EXPECT_FALSE(in.owned);
  ASSERT_EQ(err(open_input("-", Dash::kFileName, in)), 0);
  EXPECT_TRUE(in.owned);
  EXPECT_TRUE(file_id(in.fd) == file_id(dir / "-"));
  ::close(in.fd);
  fs::current_path(was);
  EXPECT_EQ(err(open_input(dir / "missing", Dash::kStandardStream, in)), ENOENT);
}

TEST(RecioSafeFile, SignalRemovesTheTemporaryFileAndSetsTheStatus) {
  TempDir dir;
  write_file(dir / "out.txt", "old\r\n");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Installed in the child alone, so the test program keeps its own signal handling.
      install_cleanup_handlers();
      OutputFile out;
      if (err(out.open(dir / "out.txt")) != 0 || !put(out, "partial")) ::_exit(90);
      ::raise(sig);
      ::_exit(91);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The handler ends the process by an exit, so the status is 128 plus the signal's number: 130
    // for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(read_file(dir / "out.txt"), "old\r\n");
    // The child ended without running the destructor of its output, so the handler itself must
    // have removed the temporary file.
    EXPECT_EQ(dir.list(), Names{"out.txt"}) << sig;
  }
}

TEST(RecioSafeFile, ConfigurationFileFoundWhateverItsLetterCase) {
  {
    mv5test::TempDir f;
    // With no such file the upper-case name is returned all the same, so a result does not mean
    // that the file exists.
    EXPECT_EQ(find_config_file(f.path()), f.path() + "/CONFIG.MV5");
  }
  {
    mv5test::TempDir f;
    f.write("config.mv5", "x\n");
    EXPECT_EQ(find_config_file(f.path()), f.path() + "/config.mv5");
  }
  {
    mv5test::TempDir f;
    f.write("Config.Mv5", "x\n");
    f.write("CONFIG.MV5", "x\n");
    f.write("config.mv5", "x\n");
    // With several spellings present the exact upper-case one wins, whatever order the folder
    // lists them in.
    EXPECT_EQ(find_config_file(f.path()), f.path() + "/CONFIG.MV5");
  }
  {
    mv5test::TempDir f;
    f.write("CONFIG.MV5.bak", "x\n");
    f.write("CONFIG.MV", "x\n");
    // The whole name has to match: neither a longer nor a shorter one is taken, and the default
    // name comes back.
    EXPECT_EQ(find_config_file(f.path()), f.path() + "/CONFIG.MV5");
  }
}

}  // namespace
}  // namespace mv5::recio
