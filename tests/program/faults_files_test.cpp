// Faults of the files a run names, in both front ends, each with its message and exit status:
// an output that cannot take what is written (/dev/full), an input that cannot be read, an output
// that cannot be created, and the input named as the output by another name. After every one of
// them the files read are as they were and no temporary file is left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults_common.h"

using namespace mv5test;
using namespace mv5test::faults;

namespace {

const std::vector<std::string> kFullReport = {"? Error: Device full error in file /dev/full",
                                              "  Error Code   28, Status 0",
                                              "  No space left on device"};

// ---- /dev/full ------------------------------------------------------------------------------

TEST(FaultsDevFull, DialogueOutputFileEndsWithTheErrorReport) {
  for (char mode : {'E', 'D'}) {
    Folder f;
    if (mode == 'D') {
      ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status,
                0);
    }
    const Snapshot before = snapshot(f.dir);
    Outcome o = f.dialogue(mode, {mode == 'E' ? "plain.txt" : "coded.mv5", "/dev/full"});
    EXPECT_EQ(o.status, 2) << mode;
    EXPECT_EQ(tail(o.out, 3), kFullReport) << o.out;
    EXPECT_EQ(snapshot(f.dir), before);
  }
}

TEST(FaultsDevFull, BatchOutputFileAndStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string stdout_file;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"encode", "-k", "keys.txt", "-o", "/dev/full", "plain.txt"},
       "",
       "marvesk5: error: cannot write '/dev/full': No space left on device\n"},
      {{"decode", "-k", "keys.txt", "-o", "/dev/full", "coded.mv5"},
       "",
       "marvesk5: error: cannot write '/dev/full': No space left on device\n"},
      {{"encode", "--stdout", "-k", "keys.txt", "plain.txt"},
       "/dev/full",
       "marvesk5: error: cannot write standard output: No space left on device\n"},
      {{"decode", "-k", "keys.txt", "--stdout", "coded.mv5"},
       "/dev/full",
       "marvesk5: error: cannot write standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    Folder f;
    ASSERT_EQ(f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}).status,
              0);
    const Snapshot before = snapshot(f.dir);
    mv5test::Run r;
    r.stdout_file = c.stdout_file;
    std::vector<std::string> args = c.args;
    if (args.size() == 5 && args[3] == "-") args.erase(args.begin() + 3);  // "-" stands for no -o
    Outcome o = f.batch(args, r);
    EXPECT_EQ(o.status, 2) << args[0] << " " << args.back();
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(snapshot(f.dir), before);
  }
}

// A limit on the size of the files a process writes (ulimit -f): the write that passes it fails
// like a full disk, and the run ends with its report, the temporary file removed.
TEST(FaultsDevFull, FileSizeLimitIsAFailedWriteNotASilentDeath) {
  std::string text;
  while (text.size() < (256u << 10)) text += read_file(example("logbook.txt"));
  Folder f(text);
  const Snapshot before = snapshot(f.dir);
  mv5test::Run r;
  r.file_size_limit = 64 << 10;
  Outcome b = f.batch({"encode", "-q", "-k", "keys.txt", "-o", "coded.mv5", "plain.txt"}, r);
  EXPECT_EQ(b.status, 2);
  EXPECT_EQ(b.err, "marvesk5: error: cannot write 'coded.mv5': File too large\n");
  EXPECT_EQ(snapshot(f.dir), before);

  Outcome d = f.dialogue('E', {"plain.txt", "coded.mv5"}, r);
  EXPECT_EQ(d.status, 2);
  EXPECT_EQ(tail(d.out, 3),
            (std::vector<std::string>{"? Error: Device full error in file coded.mv5",
                                      "  Error Code   27, Status 0", "  File too large"}))
      << d.out;
  EXPECT_EQ(snapshot(f.dir), before);
}

// The console of the dialogue is a write like any other: when it fails, the run must not end as
// if it had gone well, and the output named must not appear.
TEST(FaultsDevFull, DialogueConsoleThatCannotBeWrittenIsAnError) {
  Folder f;
  const Snapshot before = snapshot(f.dir);
  mv5test::Run r;
  r.stdout_file = "/dev/full";
  Outcome o = f.dialogue('E', {"plain.txt", "coded.mv5"}, r);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(snapshot(f.dir), before);
}

// ---- inputs that cannot be read -------------------------------------------------------------

TEST(FaultsInput, DirectoryAsInputIsRefused) {
  Folder f;
  ASSERT_EQ(::mkdir(f.path("folder").c_str(), 0755), 0);
  Outcome b = f.batch({"encode", "-k", "keys.txt", "-o", "coded.mv5", "folder"});
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.err, "marvesk5: error: cannot open the input 'folder': Is a directory\n");
  EXPECT_FALSE(f.dir.exists("coded.mv5"));

  // The dialogue says why and asks again; the next name serves.
  Outcome d = f.dialogue('E', {"folder", "plain.txt", "coded.mv5"});
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_TRUE(shows(
      d.out, {kNamePrompt, "Cannot open \"folder\" for reading: Is a directory", kNamePrompt}))
      << d.out;
  EXPECT_TRUE(f.dir.exists("coded.mv5"));
}

// File modes do not stop root, so as root the program runs as an unprivileged user.
class Unprivileged : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder and what the run needs are open to every user; "out" can be written by all.
    ASSERT_EQ(::chmod(f.dir.path().c_str(), 0755), 0);
    for (const char* name : {"CONFIG.MV5", "keys.txt", "plain.txt"}) {
      ASSERT_EQ(::chmod(f.path(name).c_str(), 0644), 0);
    }
    ASSERT_EQ(::mkdir(f.path("out").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(f.path("out").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(f.path("locked").c_str(), 0555), 0);
    f.dir.write("secret.txt", "not for you\r\n");
    ASSERT_EQ(::chmod(f.path("secret.txt").c_str(), 0), 0);
    if (running_as_root()) {
      if (!can_run_as(kUnprivilegedUid, marvesk5(), f.path("out"))) {
        GTEST_SKIP() << "an unprivileged user cannot reach the built program here";
      }
      r.uid = kUnprivilegedUid;
    }
  }
  void TearDown() override { (void)::chmod(f.path("locked").c_str(), 0755); }

  Folder f;
  mv5test::Run r;
};

TEST_F(Unprivileged, InputWithoutReadPermission) {
  Outcome b = f.batch({"encode", "-k", "keys.txt", "-o", "out/coded.mv5", "secret.txt"}, r);
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.err, "marvesk5: error: cannot open the input 'secret.txt': Permission denied\n");
  EXPECT_FALSE(f.dir.exists("out/coded.mv5"));

  Outcome d = f.dialogue('E', {"secret.txt", "plain.txt", "out/coded.mv5"}, r);
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_TRUE(shows(
      d.out,
      {kNamePrompt, "Cannot open \"secret.txt\" for reading: Permission denied", kNamePrompt}))
      << d.out;
}

TEST_F(Unprivileged, OutputFolderWithoutWritePermission) {
  Outcome b = f.batch({"encode", "-k", "keys.txt", "-o", "locked/coded.mv5", "plain.txt"}, r);
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.err,
            "marvesk5: error: cannot open the output 'locked/coded.mv5': Permission denied\n");

  Outcome d = f.dialogue('E', {"plain.txt", "locked/coded.mv5", "out/coded.mv5"}, r);
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_TRUE(
      shows(d.out, {kNamePrompt, "Cannot open \"locked/coded.mv5\" for writing: Permission denied",
                    kNamePrompt}))
      << d.out;
  EXPECT_TRUE(f.dir.exists("out/coded.mv5"));
  (void)::chmod(f.path("locked").c_str(), 0755);
  EXPECT_FALSE(f.dir.exists("locked/coded.mv5"));
  EXPECT_TRUE(f.dir.list() == (std::vector<std::string>{"CONFIG.MV5", "keys.txt", "locked", "out",
                                                        "plain.txt", "secret.txt"}));
}

// ---- outputs that cannot be created, whoever runs ------------------------------------------

TEST(FaultsOutput, FolderThatIsMissingOrIsAFile) {
  struct Case {
    std::string output;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"missing/coded.mv5", "No such file or directory"},
      {"plain.txt/coded.mv5", "Not a directory"},
  };
  for (const Case& c : cases) {
    Folder f;
    const Snapshot before = snapshot(f.dir);
    Outcome b = f.batch({"encode", "-k", "keys.txt", "-o", c.output, "plain.txt"});
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(b.err,
              "marvesk5: error: cannot open the output '" + c.output + "': " + c.reason + "\n");
    EXPECT_EQ(snapshot(f.dir), before);

    Outcome d = f.dialogue('E', {"plain.txt", c.output, "coded.mv5"});
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_TRUE(shows(
        d.out,
        {kNamePrompt, "Cannot open \"" + c.output + "\" for writing: " + c.reason, kNamePrompt}))
        << d.out;
  }
}

// ---- the input named as the output ----------------------------------------------------------

TEST(FaultsSameFile, InputNamedAsOutputByAnotherName) {
  Folder f;
  ASSERT_EQ(::symlink("plain.txt", f.path("link.txt").c_str()), 0);
  ASSERT_EQ(::link(f.path("plain.txt").c_str(), f.path("hard.txt").c_str()), 0);
  ASSERT_EQ(::mkdir(f.path("sub").c_str(), 0755), 0);
  const std::string folder_name = f.dir.path().substr(f.dir.path().rfind('/') + 1);
  const std::vector<std::string> names = {"./plain.txt",       "sub/../plain.txt",
                                          "link.txt",          "hard.txt",
                                          f.path("plain.txt"), "../" + folder_name + "/plain.txt"};
  const Snapshot before = snapshot(f.dir);
  for (const std::string& name : names) {
    Outcome b = f.batch({"encode", "-f", "-k", "keys.txt", "-o", name, "plain.txt"});
    EXPECT_EQ(b.status, 1) << name;
    EXPECT_EQ(b.err, "marvesk5: error: the output '" + name +
                         "' is the input file\n"
                         "marvesk5: hint: name another output file; the files read are never "
                         "written over\n");
    EXPECT_EQ(snapshot(f.dir), before) << name;
  }

  // The dialogue refuses each of them in turn and takes the first name that is another file.
  std::vector<std::string> answers = {"plain.txt"};
  answers.insert(answers.end(), names.begin(), names.end());
  answers.push_back("coded.mv5");
  Outcome d = f.dialogue('E', answers);
  EXPECT_EQ(d.status, 0) << d.out;
  for (const std::string& name : names) {
    EXPECT_TRUE(shows(
        d.out,
        {kNamePrompt, "\"" + name + "\" is a file this run reads; name another file for the output",
         kNamePrompt}))
        << name << "\n"
        << d.out;
  }
  Snapshot after = snapshot(f.dir);
  ASSERT_EQ(after.count("coded.mv5"), 1u);
  after.erase("coded.mv5");
  EXPECT_EQ(after, before);
}

TEST(FaultsSameFile, KeyFileAndConfigurationAreNeverWrittenOver) {
  Folder f;
  const Snapshot before = snapshot(f.dir);
  struct Case {
    std::string output;
    std::string what;
  };
  for (const Case& c :
       std::vector<Case>{{"keys.txt", "the key file"}, {"CONFIG.MV5", "the configuration file"}}) {
    Outcome b = f.batch({"encode", "-f", "-k", "keys.txt", "-o", c.output, "plain.txt"});
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(b.err, "marvesk5: error: the output '" + c.output + "' is " + c.what +
                         "\nmarvesk5: hint: name another output file; the files read are never "
                         "written over\n");
    Outcome d = f.dialogue('E', {"plain.txt", c.output, "coded.mv5"});
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_TRUE(shows(
        d.out, {"\"" + c.output + "\" is a file this run reads; name another file for the output"}))
        << d.out;
    ASSERT_EQ(::unlink(f.path("coded.mv5").c_str()), 0);
  }
  EXPECT_EQ(snapshot(f.dir), before);
}

}  // namespace
