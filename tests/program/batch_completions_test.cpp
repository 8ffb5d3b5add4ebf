// The completions as a user meets them: bash at its prompt in a terminal, where readline shows
// and inserts what the completion gives, and fish asked for each subcommand's options.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch_support.h"
#include "harness.h"

using namespace mv5test;

namespace {

// The bash completion asked for the words that bash splits the line into (COMP_WORDBREAKS
// makes "--eol=c" the three words "--eol", "=" and "c"), the last one the word completed.
std::vector<std::string> complete_words_in_bash(const TempDir& dir,
                                                const std::vector<std::string>& words) {
  // Each word is quoted by itself, so "=" stays a plain word and the empty last word of
  // {"marvesk5", "help", ""} still counts as an element of COMP_WORDS.
  std::string list;
  for (const std::string& w : words) list += " " + shell_quoted(w);
  // The function is called directly, with the variables readline would have set. COMP_CWORD is the
  // index of the last word: the four words marvesk5, decode, --eol and = give 3. The sort makes
  // the result independent of the order in which the candidates were added.
  const std::string script = ". " + shell_quoted(example("../completions/marvesk5.bash")) +
                             "; COMP_WORDS=(" + list +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _marvesk5; "
                             "printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  Outcome o = run_program("/bin/bash", {"-c", script}, dir.path());
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> out;
  std::size_t start = 0;
  // Cuts the output at its newlines: "crlf\nlf\n" has them at 4 and 7, which gives "crlf" and
  // "lf".
  for (std::size_t nl; (nl = o.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    // With an empty COMPREPLY printf still prints one blank line. Skipping it turns no candidates
    // into an empty vector, as the last case expects.
    if (nl > start) out.push_back(o.out.substr(start, nl - start));
  }
  return out;
}

TEST(BatchCompletionsInBash, ValuesAfterEqualsAndFoldersWithoutASlashOfTheirOwn) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  dir.write("letter.txt", "a\r\n");
  // Both letter files and log.x begin with "l", so the cases below show that decode offers only
  // names ending in the suffix: .mv5 by default, .x when --suffix gives it.
  dir.write("letter.txt.mv5", "b\r\n");
  dir.write("log.x", "c\r\n");
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    Words words;
    Words reply;
  };
  // Replies are compared whole, so an extra candidate fails a case as much as a missing one, and
  // they must be listed in sorted order.
  const std::vector<Case> cases = {
      {"the values after --eol=", {"marvesk5", "decode", "--eol", "="}, {"crlf", "lf"}},
      {"a value after --eol=", {"marvesk5", "decode", "--eol", "=", "c"}, {"crlf"}},
      {"encode's --eol=", {"marvesk5", "encode", "--eol", "="}, {"crlf", "lf"}},
      {"encode's --eol", {"marvesk5", "encode", "--e"}, {"--eol"}},
      {"files after a value given with =",
       {"marvesk5", "decode", "--eol", "=", "lf", "let"},
       {"letter.txt.mv5"}},
      {"the suffix given with =", {"marvesk5", "decode", "--suffix", "=", ".x", "l"}, {"log.x"}},
      // Readline marks a folder with its slash itself: a slash in the reply shows as two.
      {"a folder by its name alone", {"marvesk5", "decode", "fo"}, {"folder"}},
      {"the command after an option's value", {"marvesk5", "-k", "keys", "enc"}, {"encode"}},
      {"the help command", {"marvesk5", "he"}, {"help"}},
      {"the commands after help",
       {"marvesk5", "help", ""},
       {"check", "decode", "encode", "info", "recover", "repair"}},
      {"one command after help", {"marvesk5", "help", "encode", ""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(complete_words_in_bash(dir, c.words), c.reply);
  }
}

// fish's words for the line typed so far, descriptions cut off.
std::vector<std::string> complete_in_fish(const TempDir& dir, const std::string& line) {
  // The line is quoted as one argument, which keeps a trailing blank: "marvesk5 help " asks for
  // the word after help, while "marvesk5 he" completes the command itself. With --no-config the
  // user's own fish settings play no part.
  const std::string script = "source " + shell_quoted(example("../completions/marvesk5.fish")) +
                             "; complete -C " + shell_quoted(line);
  Outcome o = run_program("/usr/bin/fish", {"--no-config", "-c", script}, dir.path());
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t nl; (nl = o.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string entry = o.out.substr(start, nl - start);
    // An entry without a description has no tab: find then gives npos, and substr keeps the whole
    // entry.
    if (!entry.empty()) words.push_back(entry.substr(0, entry.find('\t')));
  }
  // Sorted by bytes, so the words expected below must be listed in that order.
  std::sort(words.begin(), words.end());
  return words;
}

TEST(BatchCompletionsInFish, EachSubcommandOffersItsOwnOptions) {
  if (::access("/usr/bin/fish", X_OK) != 0) GTEST_SKIP() << "fish is not installed";
  // The variable counts as soon as it is set, even to an empty value.
  if (std::getenv("MV5_TEST_WRAPPER") != nullptr) GTEST_SKIP() << "fish is not ours to check";
  TempDir dir;
  using Words = std::vector<std::string>;
  struct Case {
    std::string line;
    Words words;
  };
  const std::vector<Case> cases = {
      {"marvesk5 info --", {"--help", "--json", "--recursive", "--verbose"}},
      {"marvesk5 check --",
       {"--config", "--help", "--keys", "--recursive", "--threads", "--verbose"}},
      {"marvesk5 --", {"--help", "--version"}},
      {"marvesk5 encode --s", {"--stdout", "--strict", "--suffix"}},
      {"marvesk5 decode --e", {"--eol"}},
      {"marvesk5 encode --e", {"--eol"}},
      {"marvesk5 check --e", {}},
      {"marvesk5 recover --no-", {"--no-progress"}},
      {"marvesk5 he", {"help"}},
      {"marvesk5 help ", {"check", "decode", "encode", "info", "recover", "repair"}},
      {"marvesk5 help info ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(complete_in_fish(dir, c.line), c.words);
  }
  // Made only after the table, whose cases run in an empty folder. Fish puts the slash into the
  // candidate itself, so "folder/" is expected here where the bash test wants "folder".
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  EXPECT_EQ(complete_in_fish(dir, "marvesk5 decode fo"), (Words{"folder/"}));
}

}  // namespace
