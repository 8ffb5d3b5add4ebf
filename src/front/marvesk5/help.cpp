/*
 * Builds the help texts of the marvesk5 commands as strings; printing them is left to the caller.
 * help_command turns a command word into a one-letter code, and command_help takes that code: a
 * blank gives the fixed whole usage, a letter gives a text gathered from three tables. Each row of
 * a table lists the letters it is shown for, and add_rows copies the matching rows in table order,
 * so the order of the rows is the order on the screen. The whole usage is a separate text, so an
 * option that changes has to be reworded both there and in its rows.
 */
#include "front/marvesk5/help.h"

#include <string>

namespace mv5::front {

namespace {

// One line (or lines) of a command's help, and the commands that show it: E encode, D decode,
// C check, I info. An option worded otherwise for one command has a row of its own.
struct HelpRow {
  // A set of letters, not a word: 'EDC' shows the row for encode, decode and check, and the order
  // of the letters has no effect. They have to be the letters help_command returns, since a row
  // with none of those would not be shown by any command.
  std::string_view commands;
  // Copied as it stands, with nothing put between rows, so each text has to end in its own
  // newline. Both views point at string literals, which last as long as the program, so the rows
  // own nothing.
  std::string_view text;
};

// Each command has two rows here, its usage line and its description. They stand apart in the
// table but meet in the output, because the rows between them belong to other letters: for 'D' the
// second row is followed directly by the one that begins 'Decode each coded FILE'. The usage line
// has to stay ahead of the description for every letter.
constexpr HelpRow kUsage[] = {
    {"E", "Usage: marvesk5 encode -k KEYFILE [OPTION]... [FILE]...\n"},
    {"D", "Usage: marvesk5 decode -k KEYFILE [OPTION]... [FILE]...\n"},
    {"C", "Usage: marvesk5 check -k KEYFILE [-c CONFIG] [OPTION]... FILE...\n"},
    {"I", "Usage: marvesk5 info [-r] [-v | --json] FILE...\n"},
    {"E",
     "Encode each plain text FILE into a MARVESK5 coded file, FILE.mv5 beside it,\n"
     "under the keys of KEYFILE and the settings of CONFIG.MV5. A FILE that already\n"
     "ends in the suffix is skipped. The files read are never removed. With no FILE,\n"
     "or when FILE is -, read standard input and write standard output.\n"},
    {"D",
     "Decode each coded FILE back into plain text, FILE without its .mv5 beside it\n"
     "(a FILE without it is refused), under the keys of KEYFILE and the settings of\n"
     "CONFIG.MV5. The files read are never removed. With no FILE, or when FILE is -,\n"
     "read standard input and write standard output.\n"},
    {"C",
     "Decode each coded FILE to nowhere and say on standard output whether it is ok,\n"
     "damaged, coded under other keys, or decodes to noise. No file is written.\n"},
    {"I",
     "Show each coded FILE's structure on standard output (its header, version tag,\n"
     "hash count and lines) and what is wrong in it, without keys. With FILE -, read\n"
     "standard input.\n"},
};

// The letters follow what the command line accepts: -S, --stdout, --output-dir and -j are shown
// for E and D only, as check_files_request refuses them elsewhere, and --strict and --eol likewise
// through check_trust_request. An option that means something else for another command is repeated
// under its own letters, as -r is for E, for D and for CI; a letter put in two of these rows would
// show the option twice. For 'I' the table yields just -r, -v with --json, and -h.
constexpr HelpRow kOptionRows[] = {
    {"EDC",
     "  -k, --keys=KEYFILE     read the keys from KEYFILE (required): one a line,\n"
     "                           right-aligned in columns 1-10\n"},
    {"EDC",
     "  -c, --config=CONFIG    read the settings from CONFIG; without it, from\n"
     "                           $MARVESK5_CONFIG, else CONFIG.MV5 in the current\n"
     "                           folder, else $XDG_CONFIG_HOME/marvesk5/CONFIG.MV5\n"
     "                           (by default ~/.config/marvesk5/CONFIG.MV5)\n"},
    {"ED",
     "  -o, --output=OUTPUT    write OUTPUT, for a single FILE; it is put in place\n"
     "                           only when the run ends well, and left as it was\n"
     "                           otherwise\n"
     "      --stdout           write every output to standard output, in FILE order\n"
     "  -S, --suffix=SUFFIX    the suffix of coded files instead of .mv5\n"},
    {"E",
     "  -r, --recursive        encode the files without the suffix in each FILE that\n"
     "                           is a folder, and in its folders, in name order\n"},
    {"D",
     "  -r, --recursive        decode the files with the suffix in each FILE that is a\n"
     "                           folder, and in its folders, in name order\n"},
    {"CI",
     "  -r, --recursive        take the coded files (those ending in .mv5) in each\n"
     "                           FILE that is a folder, and in its folders, in name\n"
     "                           order\n"},
    {"ED",
     "      --output-dir=DIR   write the outputs under DIR, the tree of each folder\n"
     "                           mirrored there (folders made as needed)\n"
     "  -j, --jobs=N           run N files at once (default: one per core)\n"},
    {"E",
     "  -f, --force            replace an OUTPUT that exists, and encode a FILE ending\n"
     "                           in the suffix too\n"},
    {"D", "  -f, --force            replace an OUTPUT that exists\n"},
    {"ED",
     "      --no-sync          do not wait until OUTPUT is on the disk: faster for\n"
     "                           many small files, but a system crash soon after may\n"
     "                           lose it\n"
     "  -q, --quiet            do not show the generators' notices, the warnings and\n"
     "                           the progress bar\n"
     "      --progress         show a progress bar when standard error is a terminal\n"
     "                           at once, even with -q (by default it is shown there\n"
     "                           once a run has taken a second)\n"
     "      --no-progress      show none (the last of the two given holds)\n"},
    {"E",
     "      --strict           refuse, and leave OUTPUT as it was, an input with lines\n"
     "                           that will not come back as they are, or a generator\n"
     "                           kind that is not 1, 2 or 3\n"
     "      --eol=lf|crlf      the line ends of the text: LF (decode it with --eol lf\n"
     "                           too: the coded file does not record them) or CR LF\n"
     "                           (the default); the coded file is the same\n"},
    {"D",
     "      --strict           refuse, and leave OUTPUT as it was, a damaged FILE or a\n"
     "                           text that looks like noise\n"
     "      --eol=lf|crlf      write LF or CR LF (the default) line ends\n"},
    {"EDC",
     "  -v, --verbose          say which configuration was read and, at the end, how\n"
     "                           many files went through; twice: a line a file\n"},
    {"I",
     "  -v, --verbose          a block of lines a file, every problem on its line\n"
     "      --json             one JSON object a file, one a line\n"},
    {"EDC",
     "      --threads=N        work the keystream in N threads (default, or 0: the\n"
     "                           cores shared among the files); the output is the same\n"},
    {"EDCI", "  -h, --help             display this help and exit\n"},
};

// Some entries run over two rows. The text for status 1 begins in the row shared by E and D, which
// ends in a semicolon, and goes on in the row of the one command, which also holds status 2. Those
// rows have to keep their order, with nothing for E or D put between them. For 'E' the result is
// the heading, 0, the shared part of 1, the rest of 1 with 2, then 64 and 130. The heading starts
// with a newline, which sets the list off from the options.
constexpr HelpRow kStatusRows[] = {
    {"EDCI", "\nExit status (of many files, the worst):\n"},
    {"E", "  0   every FILE was encoded\n"},
    {"D", "  0   every FILE was decoded\n"},
    {"C", "  0   every FILE is ok\n"},
    {"I", "  0   no FILE has a problem\n"},
    {"ED",
     "  1   refused: a missing or unusable configuration, too few or too many keys,\n"
     "      a FILE that cannot be opened, an OUTPUT that exists, appeared during the\n"
     "      run, is one of the files read or cannot be replaced;\n"},
    {"E",
     "      a FILE skipped for its suffix; with --strict, lines that will not come\n"
     "      back or a generator kind outside 1 to 3\n"
     "  2   an error: a read or write failure\n"},
    {"D",
     "      a coded file of another kind, keys that do not match; with --strict, a\n"
     "      damaged FILE or a decoded text that looks like noise\n"
     "  2   an error: a damaged line, a file that ends too early, a read or write\n"
     "      failure\n"},
    {"C",
     "  1   a FILE that is not ok, or a missing or unusable configuration or key file\n"
     "  2   a FILE that cannot be read, or standard output cannot be written\n"},
    {"I",
     "  1   a FILE with a problem\n"
     "  2   a FILE that cannot be read, or standard output cannot be written\n"},
    {"EDCI", "  64  the command line cannot be used\n"},
    {"ED", "  130 interrupted: every output is left as it was\n"},
};

// Takes the table by reference to an array, so its length N is deduced and a row can be added
// without keeping a count. The text is appended to what out already holds, which lets command_help
// build one string from several tables.
template <std::size_t N>
void add_rows(std::string& out, const HelpRow (&rows)[N], char MODE) {
  for (const HelpRow& row : rows) {
    // A letter found nowhere in the table adds nothing and raises no error, so a mistyped letter
    // in a row shows only as a line missing from the help.
    if (row.commands.find(MODE) != std::string_view::npos) out += row.text;
  }
}

// The whole usage: every command, the options they share, the exit statuses of all.
constexpr std::string_view kWholeHelp =
    "Usage: marvesk5\n"
    "  or:  marvesk5 encode -k KEYFILE [OPTION]... [FILE]...\n"
    "  or:  marvesk5 decode -k KEYFILE [OPTION]... [FILE]...\n"
    "  or:  marvesk5 check -k KEYFILE [-c CONFIG] [-r] FILE...\n"
    "  or:  marvesk5 info [-r] [-v | --json] FILE...\n"
    "  or:  marvesk5 recover -k KEYFILE [-o CONFIG] [--key-order] FILE...\n"
    "  or:  marvesk5 repair -k KEYFILE [-c CONFIG] [-o OUTPUT] FILE.mv5\n"
    "Encode plain text files into MARVESK5 coded files, or decode coded files back\n"
    "into plain text, under the keys of KEYFILE and the settings of CONFIG.MV5.\n"
    "With no arguments, run the classic interactive dialogue.\n"
    "'check' decodes each coded FILE to nowhere and says whether it is ok, damaged,\n"
    "coded under other keys, or decodes to noise; 'info' shows each coded FILE's\n"
    "structure and what is wrong in it, without keys. 'recover' finds the settings\n"
    "(and with --key-order the order of the keys) of coded files whose CONFIG.MV5\n"
    "is lost: see 'marvesk5 recover --help'. 'repair' decodes a coded FILE that lost\n"
    "or took in lines, marking each gap: see 'marvesk5 repair --help'.\n"
    "Each command's own options and exit status: 'marvesk5 COMMAND --help', or\n"
    "'marvesk5 help COMMAND'.\n"
    "\n"
    "encode writes FILE.mv5 beside each FILE, decode writes FILE without its .mv5\n"
    "(a FILE without it is refused); the files read are never removed. Files run\n"
    "side by side; one that fails is reported and the others go on. With no FILE,\n"
    "or when FILE is -, read standard input and write standard output.\n"
    "\n"
    "  -k, --keys=KEYFILE     read the keys from KEYFILE: one a line, right-aligned\n"
    "                           in columns 1-10 (required; keys are never taken from\n"
    "                           the command line or the environment)\n"
    "  -c, --config=CONFIG    read the settings from CONFIG; without it, from\n"
    "                           $MARVESK5_CONFIG, else CONFIG.MV5 in the current\n"
    "                           folder, else $XDG_CONFIG_HOME/marvesk5/CONFIG.MV5 (by\n"
    "                           default ~/.config/marvesk5/CONFIG.MV5); its line 2 is\n"
    "                           not used\n"
    "  -o, --output=OUTPUT    write OUTPUT, for a single FILE; it is put in place\n"
    "                           only when the run ends well, and left as it was\n"
    "                           otherwise\n"
    "      --stdout           write every output to standard output, in FILE order\n"
    "  -S, --suffix=SUFFIX    the suffix of coded files instead of .mv5\n"
    "  -r, --recursive        take the files in each FILE that is a folder, and in\n"
    "                           its folders, in name order: encode those without the\n"
    "                           suffix, decode, check and info those with it; links\n"
    "                           to folders are not followed\n"
    "      --output-dir=DIR   write the outputs under DIR, the tree of each folder\n"
    "                           mirrored there (folders made as needed)\n"
    "  -j, --jobs=N           run N files at once (default: one per core)\n"
    "  -f, --force            replace an OUTPUT that exists; encode: also encode a\n"
    "                           FILE ending in the suffix, skipped otherwise\n"
    "      --no-sync          do not wait until OUTPUT is on the disk: faster for\n"
    "                           many small files, but a system crash soon after may\n"
    "                           lose it\n"
    "  -q, --quiet            do not show the generators' notices, the warnings and\n"
    "                           the progress bar\n"
    "      --progress         show a progress bar when standard error is a terminal\n"
    "                           at once, even with -q (by default it is shown there\n"
    "                           once a run has taken a second)\n"
    "      --no-progress      show none (the last of the two given holds)\n"
    "      --strict           refuse, and leave OUTPUT as it was, an encoding whose\n"
    "                           input has lines that will not come back as they are\n"
    "                           or whose generator kind is not 1, 2 or 3, and a\n"
    "                           decoding whose text looks like noise\n"
    "      --eol=lf|crlf      encode a text with LF or CR LF (the default) line ends;\n"
    "                           decode to them (say the same on both sides)\n"
    "  -v, --verbose          say which configuration was read and, at the end, how\n"
    "                           many files went through; twice: a line a file; info:\n"
    "                           a block of lines a file, every problem on its line\n"
    "      --json             info: one JSON object a file, one a line\n"
    "      --threads=N        work the keystream in N threads (default, or 0: the\n"
    "                           cores shared among the files; small inputs always\n"
    "                           take one); the output is the same\n"
    "  -h, --help             display this help and exit\n"
    "  -V, --version          output version information and exit\n"
    "\n"
    "Exit status (of many files, the worst):\n"
    "  0   the file was encoded or decoded; check: every FILE is ok; info: no FILE\n"
    "      has a problem\n"
    "  1   refused: a missing or unusable configuration, a coded file of another\n"
    "      kind, keys that do not match, too few or too many keys, a file that\n"
    "      cannot be opened, an OUTPUT that exists, appeared during the run, is\n"
    "      one of the files read or cannot be replaced; with --strict, lines that\n"
    "      will not come back, a generator kind outside 1 to 3 or a decoded text\n"
    "      that looks like noise; check: a FILE that is not ok; info: a FILE with\n"
    "      a problem\n"
    "  2   an error: a damaged line, a file that ends too early, a read or write\n"
    "      failure\n"
    "  64  the command line cannot be used\n"
    "  130 interrupted: every output is left as it was\n"
    "\n"
    "MARVESK5 is a keyed substitution and transposition of a legacy format, for\n"
    "reading and writing files of that format; it is not a modern cipher.\n";

}  // namespace

// The match is exact, case included. The letters are the same ones the batch command line keeps as
// its command, so the two have to change together. recover and repair are not known here: their
// help is their own, and help_main sends those words on before it asks.
char help_command(std::string_view word) {
  if (word == "encode") return 'E';
  if (word == "decode") return 'D';
  if (word == "check") return 'C';
  if (word == "info") return 'I';
  // The blank covers an empty word as well as an unknown one. A caller that has to tell them apart
  // looks at the word itself, as help_main does; --help on the command line does not, and shows
  // the whole usage for both.
  return ' ';
}

// Expects a value that help_command returned. Another character would match no row and leave just
// the blank line added between the usage and the options.
std::string command_help(char MODE) {
  // The blank has to be caught before the tables are searched, since no row lists it. The fixed
  // text is copied into a string so that both paths hand the caller an object of its own.
  if (MODE == ' ') return std::string(kWholeHelp);
  std::string out;
  add_rows(out, kUsage, MODE);
  // The option rows do not begin with a newline, so the empty line after the description is added
  // here. The status rows bring theirs along in the heading, which is why none is added before
  // them.
  out += "\n";
  add_rows(out, kOptionRows, MODE);
  add_rows(out, kStatusRows, MODE);
  return out;
}

}  // namespace mv5::front
