// The programs under test start as on a fresh login with nothing set up, whatever the environment
// of the tests holds: a configuration named by MARVESK5_CONFIG or kept in the user's own folders
// never reaches them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// Sets variables of this process for one test and gives them back as they were.
class Environment {
 public:
  Environment() = default;
  // A copy would hold the same saved values and put them back a second time when it is destroyed.
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  ~Environment() {
    // Newest first, so a name set twice ends at its first value: with HOME at A, then set to B and
    // to C, the entries hold A and B, and going backwards restores B, then A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. An
    // empty optional marks a variable that was not set, so that it is unset again rather than left
    // as an empty string.
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(HarnessEnvironment, NoConfigurationOfTheTestsEnvironmentReachesAProgram) {
  TempDir dir;
  // Parents come before their children, since mkdir makes one level at a time.
  for (const char* folder :
       {"work", "home", "home/.config", "home/.config/marvesk5", "xdg", "xdg/marvesk5"}) {
    ASSERT_EQ(::mkdir(dir.file(folder).c_str(), 0755), 0);
  }
  dir.write("work/keys.txt", read_file(example("keys.txt")));
  dir.write("work/plain.txt", "A LINE\r\n");
  // The configurations lie outside work, the folder the program runs in, so only the environment
  // could lead to them.
  dir.write("env.cfg", config_text(kUsual));
  dir.write("home/.config/marvesk5/CONFIG.MV5", config_text(kUsual));
  dir.write("xdg/marvesk5/CONFIG.MV5", config_text(kUsual));

  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const std::vector<Case> cases = {
      {"MARVESK5_CONFIG naming a missing file", {{"MARVESK5_CONFIG", dir.file("missing.cfg")}}},
      {"MARVESK5_CONFIG naming a configuration", {{"MARVESK5_CONFIG", dir.file("env.cfg")}}},
      {"a user configuration under HOME", {{"HOME", dir.file("home")}}},
      {"a user configuration under XDG_CONFIG_HOME",
       {{"HOME", dir.file("home")}, {"XDG_CONFIG_HOME", dir.file("xdg")}}},
  };
  const std::string none =
      "marvesk5: error: no configuration file CONFIG.MV5 in this folder, nor a configuration of "
      "your own\n"
      "marvesk5: hint: run 'mvsetup5' to write one here, or 'mvsetup5 --user' to write your own "
      "for every folder; or name one with -c CONFIG\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so its destructor clears one case's variables before the next sets
    // its own.
    Environment env;
    for (const auto& [name, value] : c.env) env.set(name, value);
    Outcome piped =
        run_program(marvesk5(), {"encode", "-k", "keys.txt", "plain.txt"}, dir.file("work"));
    EXPECT_EQ(piped.err, none);
    EXPECT_EQ(piped.status, 1);
    mv5test::Run r;
    r.program = marvesk5();
    r.args = {"encode", "-k", "keys.txt", "plain.txt"};
    r.cwd = dir.file("work");
    Outcome typed = run_in_terminal(r);
    // The terminal shows both output streams as one and ends its lines in CR LF, hence the
    // comparison without carriage returns.
    EXPECT_EQ(without_cr(typed.out), none);
    EXPECT_EQ(typed.status, 1);
    EXPECT_FALSE(dir.exists("work/plain.txt.mv5"));
  }
}

TEST(HarnessEnvironment, HomeIsAnEmptyFolderOfItsOwn) {
  TempDir dir;
  Environment env;
  env.set("HOME", dir.path());
  env.set("MARVESK5_CONFIG", dir.file("missing.cfg"));
  // The + form yields "set" even for an empty variable, so the first check passes only if the
  // variable is absent. ls then prints whatever the folder holds.
  Outcome o =
      run_shell("test -z \"${MARVESK5_CONFIG+set}\" && test -d \"$HOME\" && test \"$HOME\" != " +
                    shell_quoted(dir.path()) +
                    " && test \"$XDG_CONFIG_HOME\" = \"$HOME/.config\" && ls -A \"$HOME\"",
                dir.path());
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "");
  // Needed beside the empty output: a failed check in the && chain also prints nothing, but leaves
  // a status other than 0.
  EXPECT_EQ(o.status, 0);
}

}  // namespace
