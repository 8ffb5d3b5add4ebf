/*
 * Turns the command line of mvsetup5 into one call of a setup command and its result into the exit
 * status. main secures the standard streams, then dispatch gathers the options into flags, rejects
 * combinations that do not go together, and calls the command. Errors end the run by throwing
 * front::Exit, which main catches to return its status. The code after a rep.usage or rep.fail
 * therefore counts on their not returning.
 */
#include <unistd.h>

#include <string>

#include "format.h"
#include "front/common/messages.h"
#include "front/common/options.h"
#include "front/mvsetup5/check_keys.h"
#include "front/mvsetup5/commands.h"
#include "recio/safe_file.h"

namespace {

using mv5::front::OptionSpec;

// These values are the ids in kOptions and come back as opt.id in dispatch; a new option needs an
// entry here, a row there and a case in the switch.
enum Option : int {
  kDefaults,
  kCheck,
  kNewKeys,
  kCount,
  kForce,
  kHelp,
  kVersion,
  kCheckKeys,
  kUser
};

// Each row holds the id, the short letter or 0 for none, the long name, and whether a value
// follows.
constexpr OptionSpec kOptions[] = {
    {kDefaults, 0, "defaults", false}, {kCheck, 0, "check", false},
    {kNewKeys, 0, "new-keys", true},   {kCount, 0, "count", true},
    {kForce, 'f', "force", false},     {kHelp, 'h', "help", false},
    {kVersion, 'V', "version", false}, {kCheckKeys, 0, "check-keys", true},
    {kUser, 0, "user", false},
};

// The default of 16 keys and the range 3 to 999 are also written out in dispatch; the two places
// must be changed together.
constexpr std::string_view kHelpText =
    "Usage: mvsetup5 [-f]\n"
    "  or:  mvsetup5 --defaults [-f]\n"
    "  or:  mvsetup5 --user [--defaults] [-f]\n"
    "  or:  mvsetup5 --check [FILE]\n"
    "  or:  mvsetup5 --new-keys FILE [--count N] [-f]\n"
    "  or:  mvsetup5 --check-keys FILE\n"
    "  or:  mvsetup5 -h | --help | -V | --version\n"
    "Write and check the settings file CONFIG.MV5 of marvesk5, and make key files.\n"
    "\n"
    "With no option, ask for the ten settings one by one, each with its default in\n"
    "brackets, and write CONFIG.MV5 in the current folder.\n"
    "\n"
    "      --defaults         write CONFIG.MV5 with the default settings, asking nothing\n"
    "      --user             write the user's own configuration instead, which marvesk5\n"
    "                           reads in any folder without one:\n"
    "                           $XDG_CONFIG_HOME/marvesk5/CONFIG.MV5 (by default\n"
    "                           ~/.config/marvesk5/CONFIG.MV5); its folder is made\n"
    "                           when missing, readable by its owner alone\n"
    "      --check [FILE]     read FILE (default: CONFIG.MV5 here) as marvesk5 does and\n"
    "                           explain each line, or say what is wrong with it\n"
    "      --new-keys FILE    write a new key file FILE of random keys, readable by\n"
    "                           its owner alone\n"
    "      --count N          the number of keys, 3 to 999 (default 16)\n"
    "      --check-keys FILE  read the key file FILE as marvesk5 does and warn of lines\n"
    "                           not right-aligned, blank lines (a key of 0), repeated\n"
    "                           keys and keys the generators reset\n"
    "  -f, --force            replace an existing CONFIG.MV5 or key file without asking\n"
    "  -h, --help             display this help and exit\n"
    "  -V, --version          output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0   done; for --check, the file can be used\n"
    "  1   refused, or the file checked cannot be used\n"
    "  2   a write failure\n"
    "  64  the command line cannot be used\n";

// Options are only noted in the loop, apart from --check-keys, --help and --version, which act at
// once; the tests of combinations wait until the whole line is known. With no option at all,
// control falls through to write_config and its questions.
int dispatch(mv5::front::Reporter& rep, int argc, const char* const* argv) {
  mv5::front::ParsedArgs args = mv5::front::parse_options(argc, argv, kOptions);
  if (!args.error.empty()) rep.usage(args.error);
  bool defaults = false, check = false, force = false, user = false;
  std::string keys_path, count_text;
  bool count_given = false;
  for (const mv5::front::ParsedOption& opt : args.options) {
    // Acting inside the loop makes order matter: "--help --check-keys F" prints the help, while
    // "--check-keys F --help" is refused because two options were given. Giving --check-keys twice
    // is refused in the same way.
    if (opt.id == kCheckKeys) {
      if (args.options.size() != 1 || !args.operands.empty()) {
        rep.usage("--check-keys FILE goes alone");
      }
      return mv5::setup::check_keys(rep, opt.value);
    }
    switch (opt.id) {
      case kHelp:
        mv5::front::put_standard_output(rep, kHelpText);
        return mv5::kExitNormal;
      case kVersion:
        mv5::front::put_standard_output(rep, mv5::front::version_text("mvsetup5"));
        return mv5::kExitNormal;
      case kDefaults:
        defaults = true;
        break;
      case kCheck:
        check = true;
        break;
      case kNewKeys:
        if (!keys_path.empty()) rep.usage("option '--new-keys' is given twice");
        // An empty keys_path means further down that --new-keys was not given, so an empty name
        // has to be refused here or the option would be lost.
        if (opt.value.empty()) rep.usage("option '--new-keys' needs a file name");
        keys_path = opt.value;
        break;
      case kCount:
        // The text is kept and parsed later, once it is known that --new-keys goes with it; when
        // --count is repeated, the last one counts.
        count_given = true;
        count_text = opt.value;
        break;
      case kForce:
        force = true;
        break;
      case kUser:
        user = true;
        break;
      default:
        break;
    }
  }
  // Each choice adds 1, so "--defaults --check" makes 2 and is refused, while --defaults given
  // twice still makes 1.
  if (int(defaults) + int(check) + int(!keys_path.empty()) > 1) {
    rep.usage("choose one of --defaults, --check and --new-keys");
  }
  if (user && (check || !keys_path.empty())) {
    rep.usage("option '--user' goes with the questions or --defaults");
  }
  if (count_given && keys_path.empty()) rep.usage("option '--count' goes with --new-keys");
  if (check) {
    if (args.operands.size() > 1)
      rep.usage("one FILE at most, not also '" + args.operands[1] + "'");
    return mv5::setup::check_config(rep, args.operands.empty() ? std::string() : args.operands[0]);
  }
  // Only --check takes an operand, so from here on any that is left is an error.
  if (!args.operands.empty()) rep.usage("unexpected argument '" + args.operands[0] + "'");
  if (!keys_path.empty()) {
    int count = 16;
    // The default of 16 stands unless --count was given; a given count has to parse and lie within
    // the range.
    if (count_given && !mv5::front::parse_count(count_text, 3, 999, count)) {
      rep.usage("the count of keys must be a number from 3 to 999, not '" + count_text + "'");
    }
    return mv5::setup::new_keys(rep, keys_path, count, force);
  }
  return mv5::setup::write_config(rep, defaults, force, user);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream must not lend its number to a file.
  mv5::recio::guard_standard_descriptors();
  mv5::front::Reporter rep("mvsetup5");
  // The test of standard output stands inside the try block because rep.fail throws the same
  // front::Exit as the commands do.
  try {
    // Every command reports on standard output.
    if (mv5::recio::standard_descriptor_closed(STDOUT_FILENO)) {
      rep.fail(mv5::kExitError, "cannot write standard output: it is closed",
               "give the program a standard output, /dev/null to discard what it says");
    }
    return dispatch(rep, argc, argv);
  } catch (const mv5::front::Exit& e) {
    return e.status;
  }
}
