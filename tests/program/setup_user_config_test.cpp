// mvsetup5 --user: the user's own configuration, written where marvesk5 looks for it when neither
// -c, MARVESK5_CONFIG nor the current folder names one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Each test gets two folders: mvsetup5 runs in setup, marvesk5 in work. No CONFIG.MV5 is put in
// work, so a run there without -c has to look further, to the user's own.
class SetupUser : public ::testing::Test {
 protected:
  SetupUser() {
    put("setup/.keep", "");
    put("work/keys.txt", read_file(example("keys.txt")));
    put("work/plain.txt", read_file(example("logbook.txt")));
  }
  // Write a file in dir, its folders made first (mode 0755).
  void put(const std::string& name, const std::string& bytes) const {
    // Each slash ends one folder name, so "home/.config/marvesk5/CONFIG.MV5" makes home,
    // home/.config and home/.config/marvesk5 in turn. The result of mkdir is not looked at,
    // because a folder that is already there is normal here.
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      ::mkdir(dir.file(name.substr(0, slash)).c_str(), 0755);
    }
    dir.write(name, bytes);
  }
  // Run a program with only the environment given, as a login would set it.
  Outcome with_env(const std::vector<std::string>& env, const std::string& program,
                   const std::vector<std::string>& args, const std::string& folder,
                   std::string input = {}) {
    // The -i clears the environment, so the HOME or XDG_CONFIG_HOME of whoever runs the tests
    // cannot leak in. The order matters: env takes NAME=value words up to the first word without
    // '=', which it runs as the program with the rest as its arguments.
    std::vector<std::string> all = {"-i"};
    all.insert(all.end(), env.begin(), env.end());
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return run_program("/usr/bin/env", all, dir.file(folder), std::move(input));
  }
  TempDir dir;
};

TEST_F(SetupUser, WrittenWhereMarvesk5FindsItFromAnotherFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string file;  // under dir
  };
  const std::string home = "HOME=" + dir.file("home");
  const std::vector<Case> cases = {
      {"HOME alone", {home}, "home/.config/marvesk5/CONFIG.MV5"},
      {"XDG_CONFIG_HOME first",
       {home, "XDG_CONFIG_HOME=" + dir.file("xdg")},
       "xdg/marvesk5/CONFIG.MV5"},
      {"a relative XDG_CONFIG_HOME is not used",
       {home, "XDG_CONFIG_HOME=xdg"},
       "home/.config/marvesk5/CONFIG.MV5"},
  };
  // A plain run without --user gives the bytes that the --user runs must match. Its file is then
  // removed, so that finding CONFIG.MV5 in setup later can only mean that a --user run wrote it.
  Outcome here = run_program(mvsetup5(), {"--defaults"}, dir.file("setup"));
  ASSERT_EQ(here.status, 0) << here.err;
  const std::string defaults = dir.read("setup/CONFIG.MV5");
  ::unlink(dir.file("setup/CONFIG.MV5").c_str());
  // Makes home but not home/.config, so the folders below home are new when the first case runs.
  // The third case finds them left by the first, as the loop removes just the configuration file.
  put("home/.profile", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.file);
    const std::string folder = path.substr(0, path.rfind('/'));
    // For home/.config/marvesk5/CONFIG.MV5 the folder is marvesk5 and the base .config; in the XDG
    // case the base is xdg itself, which the run also has to make.
    const std::string base = folder.substr(0, folder.rfind('/'));
    Outcome o = with_env(c.env, mvsetup5(), {"--user", "--defaults"}, "setup");
    EXPECT_EQ(o.err, "");
    ASSERT_EQ(o.status, 0);
    // rfind from position 0 asks whether the output starts with this text; the settings shown
    // after it are not compared.
    EXPECT_EQ(o.out.rfind("\n" + path + " written; marvesk5 shows it as:\n", 0), 0u) << o.out;
    EXPECT_EQ(read_file(path), defaults);
    // New folders of settings are their owner's alone; nothing is left in the current folder.
    EXPECT_EQ(file_mode(folder), 0700);
    EXPECT_EQ(file_mode(base), 0700);
    EXPECT_FALSE(dir.exists("setup/CONFIG.MV5"));
    EXPECT_FALSE(dir.exists("setup/xdg"));

    Outcome batch = with_env(c.env, marvesk5(),
                             {"encode", "-v", "--stdout", "-k", "keys.txt", "plain.txt"}, "work");
    ASSERT_EQ(batch.status, 0) << batch.err;
    // Takes the first line with its line end. Without any line end, npos + 1 wraps to 0, the piece
    // is empty and the comparison fails.
    EXPECT_EQ(batch.err.substr(0, batch.err.find('\n') + 1),
              "marvesk5: notice: configuration '" + path + "' (the user's own)\n");
    ::unlink(path.c_str());
  }
}

TEST_F(SetupUser, TheAnswersAreWhatMarvesk5Reads) {
  const std::vector<std::string> env = {"HOME=" + dir.file("home")};
  put("home/.profile", "");
  // Kind 3 and no transposition, every other question left at its default.
  Outcome o = with_env(env, mvsetup5(), {"--user"}, "setup", "3\n\nn\n" + std::string(7, '\n'));
  ASSERT_EQ(o.status, 0) << o.err;
  // The same settings by another road, named with -c. This needs the other values of kUsual to
  // equal the defaults that the empty answers choose.
  Settings asked = kUsual;
  asked.kind = 3;
  asked.transp = 'N';
  put("work/asked.cfg", config_text(asked));
  Outcome found =
      with_env(env, marvesk5(), {"encode", "--stdout", "-k", "keys.txt", "plain.txt"}, "work");
  Outcome named = run_program(
      marvesk5(), {"encode", "--stdout", "-c", "asked.cfg", "-k", "keys.txt", "plain.txt"},
      dir.file("work"));
  ASSERT_EQ(found.status, 0) << found.err;
  ASSERT_EQ(named.status, 0) << named.err;
  // Comparing coded output, not configuration text, shows that both files mean the same to
  // marvesk5, however each is laid out.
  EXPECT_EQ(found.out, named.out);
}

TEST_F(SetupUser, AnExistingFileIsReplacedOnlyAfterAYesOrWithForce) {
  const std::vector<std::string> env = {"HOME=" + dir.file("home")};
  const std::string path = dir.file("home/.config/marvesk5/CONFIG.MV5");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    bool replaced;
  };
  // Empty input is the end of input at the question, and counts as a no.
  const std::vector<Case> cases = {
      {"no answer", {"--user", "--defaults"}, "", false},
      {"no", {"--user", "--defaults"}, "n\n", false},
      {"yes", {"--user", "--defaults"}, "y\n", true},
      {"force", {"--user", "--defaults", "-f"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, since a case that replaces the file would leave the next one
    // without the old text to look for.
    put("home/.config/marvesk5/CONFIG.MV5", "old\r\n");
    ::chmod(dir.file("home/.config/marvesk5").c_str(), 0755);
    Outcome o = with_env(env, mvsetup5(), c.args, "setup", c.input);
    const std::string question = path + " exists; replace it? [y/N] ";
    if (c.replaced) {
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.err, "");
      EXPECT_NE(read_file(path), "old\r\n");
    } else {
      EXPECT_EQ(o.status, 1);
      // The program ends the question's line itself, both when input runs out and after an n, and
      // prints no settings.
      EXPECT_EQ(o.out, question + "\n");
      EXPECT_EQ(o.err, "mvsetup5: error: '" + path +
                           "' was not replaced\n"
                           "mvsetup5: hint: answer y to replace it, or use -f\n");
      EXPECT_EQ(read_file(path), "old\r\n");
    }
    // The question is expected in every case but force: the first case has no input but replaces
    // nothing, n and y have input, while force has no input and does replace.
    EXPECT_EQ(o.out.rfind(question, 0) == 0, c.input.size() > 0 || !c.replaced);
    // A folder that was there keeps its mode.
    EXPECT_EQ(file_mode(dir.file("home/.config/marvesk5")), 0755);
  }
}

TEST_F(SetupUser, Refusals) {
  // This also makes home, so the cases that use it fail at .config and not earlier.
  put("home/.config", "a file where the folder goes\n");
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  // Status 1 marks a run that could not write, 64 a wrong use of options. The last two cases have
  // the blocked .config as well, yet expect the option error, so options are checked before
  // folders are touched.
  const std::vector<Case> cases = {
      {"no home",
       {"XDG_CONFIG_HOME=xdg"},
       {"--user", "--defaults"},
       "mvsetup5: error: no folder for the user's configuration: HOME is not set, nor "
       "XDG_CONFIG_HOME to an absolute path\n"
       "mvsetup5: hint: set HOME, or run 'mvsetup5' without --user to write CONFIG.MV5 here\n",
       1},
      {"a file where the folder goes",
       {"HOME=" + dir.file("home")},
       {"--user", "--defaults"},
       "mvsetup5: error: cannot make the folder '" + dir.file("home/.config") +
           "': something else stands there\n",
       1},
      {"a home that is not there",
       {"HOME=" + dir.file("nowhere")},
       {"--user", "--defaults"},
       "mvsetup5: error: cannot make the folder '" + dir.file("nowhere/.config") +
           "': No such file or directory\n",
       1},
      {"with --check",
       {"HOME=" + dir.file("home")},
       {"--user", "--check"},
       "mvsetup5: error: option '--user' goes with the questions or --defaults\n"
       "mvsetup5: hint: try 'mvsetup5 --help' for more information\n",
       64},
      {"with --new-keys",
       {"HOME=" + dir.file("home")},
       {"--user", "--new-keys", "k.txt"},
       "mvsetup5: error: option '--user' goes with the questions or --defaults\n"
       "mvsetup5: hint: try 'mvsetup5 --help' for more information\n",
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = with_env(c.env, mvsetup5(), c.args, "setup");
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
  }
  // Folders are made below the home folder, but a missing home is not itself created.
  EXPECT_FALSE(dir.exists("nowhere"));
  EXPECT_EQ(dir.read("home/.config"), "a file where the folder goes\n");

  Outcome help = run_program(mvsetup5(), {"--help"}, dir.path());
  // Pins this one usage line with its line end, so the rest of the help may change freely.
  EXPECT_NE(help.out.find("  or:  mvsetup5 --user [--defaults] [-f]\n"), std::string::npos);
}

}  // namespace
