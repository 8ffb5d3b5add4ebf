// MARVESK5: encode plain text into the MARVESK5 V6.2 coded-file format and decode it back,
// under an ordered list of numeric keys and ten settings.
//
// Nothing here prints, ends the process or throws: every call that can fail returns an Error,
// which is ok() on success. An Error's code is one of the stable numbers of Code; where the
// system or a record layout said why, its detail says it too.
//
// MARVESK5 is a keyed substitution and transposition of a legacy format, for reading and writing
// files of that format; it is not a modern cipher.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "marvesk5/marvesk5.h needs C++20 or later (-std=c++20): it uses std::span"
#endif

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GNUC__)
#define MARVESK5_API __attribute__((visibility("default")))
#else
#define MARVESK5_API
#endif

namespace marvesk5 {

struct Error;
struct Problem;

// The library's version ("6.2.0"), and the version tag of the coded files it reads and writes.
MARVESK5_API std::string_view version();
MARVESK5_API std::string_view format_version();

// Where a value was read from; an output is never one of these files.
struct Origin {
  std::string path;          // the file as named; empty when made in code
  std::uint64_t device = 0;  // its identity, once opened (inode 0: none)
  std::uint64_t inode = 0;
};

// A file's name as the messages show it: in single quotes, each control character as "?".
MARVESK5_API std::string quoted_name(std::string_view name);

// ---- Settings: the ten lines of a configuration file (CONFIG.MV5)

struct Settings {
  int kind = 1;            // line 1: the keystream's generator kind (1, 2 or 3; above 3 folds)
  bool key_file = true;    // line 2: the classic dialogue reads its keys from a file (unused here)
  bool transpose = true;   // line 3: the positions of each line are exchanged too
  int low_code = 32;       // line 4: the lowest character code that is coded
  int high_code = 126;     // line 5: the highest
  bool header = true;      // line 6: the coded file begins with a header line
  bool hash_check = true;  // line 7: the header carries the keys' hash count, and it is tested
  // line 8: the positions are reshuffled at the first line, at each change of length, and at
  // the (reshuffle+1)-th, (2 x reshuffle+1)-th, ... line of a run of lines of one length; lines
  // of fewer than 2 characters neither count nor end a run; a negative value acts as its
  // absolute value, and 0 is refused
  int reshuffle = 7;
  bool echo_in = false;   // line 9: the classic dialogue shows each line read (unused here)
  bool echo_out = false;  // line 10: and each line written (unused here)
  Origin origin;          // the file read, when read from one

  // Return ok, or Code::kSettingsInvalid with every problem, as the program finds them.
  [[nodiscard]] MARVESK5_API Error check() const;
  // The kind whose generator makes the keystream: kind itself for 1, 2 and 3; another kind acts
  // as one of them (9 and 0 as 1).
  [[nodiscard]] MARVESK5_API int acting_kind() const;
  // What in usable settings works otherwise than it reads, each with its line and sentence (a
  // kind outside 1 to 3, naming the kind it acts as); empty when nothing does.
  [[nodiscard]] MARVESK5_API std::vector<Problem> warnings() const;
};

// Read a configuration file into out; with an empty path, CONFIG.MV5 in the current folder
// (any letter case). Fails with kSettingsOpen, kSettingsRead or kSettingsInvalid (out then
// holds the values read).
[[nodiscard]] MARVESK5_API Error read_settings(const std::string& path, Settings& out);
// The same, of a configuration file's bytes held in memory: name is what the messages call it, as
// they call a file (out.origin.path); without one they say "configuration". Fails with
// kSettingsTooLarge, kSettingsRead or kSettingsInvalid.
[[nodiscard]] MARVESK5_API Error read_settings_text(std::string_view text, Settings& out,
                                                    const std::string& name = {});
// The configuration file that read_settings("") reads: "CONFIG.MV5" or its name in dir.
MARVESK5_API std::string find_settings_file(const std::string& dir = ".");
// The user's own configuration file: $XDG_CONFIG_HOME/marvesk5/CONFIG.MV5 (an absolute
// XDG_CONFIG_HOME), else ~/.config/marvesk5/CONFIG.MV5; "" when neither variable is set.
MARVESK5_API std::string user_settings_file();

// One line of a configuration file explained, in the words mvsetup5 shows.
struct SettingText {
  int line = 0;             // 1..10
  std::string name;         // "KIND"
  bool flag = false;        // a Y/N character; else an integer
  std::string explanation;  // one line that says what it is for
};
// The ten lines in file order.
MARVESK5_API std::vector<SettingText> setting_texts();
// What the value of line (1..10) of settings means to the program, in a sentence; "" for
// another line.
MARVESK5_API std::string setting_meaning(const Settings& settings, int line);

// ---- Key bank: 3 to 999 keys in order; wiped when it dies

class MARVESK5_API Keys {
 public:
  Keys();
  ~Keys();
  Keys(const Keys& other);
  Keys& operator=(const Keys& other);
  Keys(Keys&& other) noexcept;
  Keys& operator=(Keys&& other) noexcept;

  // The number of keys, and key i (0-based).
  [[nodiscard]] int size() const;
  [[nodiscard]] std::int32_t operator[](int i) const;
  // The hash count: the running sum of the keys, remainder by 997 at each step (can be < 0).
  [[nodiscard]] std::int32_t hash_count() const;
  // Return ok, or Code::kTooFewKeys below the 3 keys that encoding and decoding need.
  [[nodiscard]] Error check() const;

  Origin origin;  // the key file read, when read from one

 private:
  friend Error read_keys(const std::string& path, Keys& out);
  friend Error make_keys(std::span<const std::int32_t> list, Keys& out);
  friend struct Access;
  struct Bank;
  std::unique_ptr<Bank> bank_;
};

// Read a key file (one key a line, right-aligned in columns 1-10, blanks as zeros) into out.
// Fails with kKeysOpen, kKeysRead or kTooManyKeys. Too few keys are check()'s to refuse.
[[nodiscard]] MARVESK5_API Error read_keys(const std::string& path, Keys& out);
// A key-file line that may not say what its writer meant. Only kMisaligned's text holds digits:
// the line as typed and the value it is read as.
enum class KeyWarningKind : int {
  kMisaligned = 0,  // not right-aligned in columns 1-10, or columns after 10: read otherwise
  kBlank = 1,       // an empty or blank line: a key of 0
  kRepeat = 2,      // the same key as an earlier line
  kReset = 3,       // a key that a generator of the settings' kind replaces by a fixed value
};
struct KeyWarning {
  KeyWarningKind kind = KeyWarningKind::kBlank;
  std::uint64_t line = 0;    // from 1
  std::string text;          // a sentence that begins with "line N: "
  std::string message = {};  // the same, naming the key file: "key file 'keys.txt' line N: ..."
};
// The same, and the warnings on its lines in line order. The keys read are exactly those of
// read_keys.
[[nodiscard]] MARVESK5_API Error read_keys(const std::string& path, Keys& out,
                                           const Settings& settings,
                                           std::vector<KeyWarning>& warnings);
// The same two, of a key file's bytes held in memory: name is what the messages call it, as they
// call a file (out.origin.path); without one they say "keys". Fails as they do, but for kKeysOpen.
[[nodiscard]] MARVESK5_API Error read_keys_text(std::string_view text, Keys& out,
                                                const std::string& name = {});
[[nodiscard]] MARVESK5_API Error read_keys_text(std::string_view text, Keys& out,
                                                const Settings& settings,
                                                std::vector<KeyWarning>& warnings,
                                                const std::string& name = {});
// Take the keys of list, in order. Fails with kTooManyKeys above 999.
[[nodiscard]] MARVESK5_API Error make_keys(std::span<const std::int32_t> list, Keys& out);

// ---- Header: the first line of a coded file written with header lines

struct Header {
  bool present = false;         // columns 2-22 hold this format's version tag
  std::string version;          // columns 2-22 as read (21 bytes)
  std::int32_t hash_count = 0;  // columns 33-35
};

// Read the first line of a coded file as a header. A line with another tag is read, not
// refused (present is false). Fails with kInputOpen, kHeaderMissing (the file is empty) or
// kHeaderRead (columns 33-35 hold no number).
[[nodiscard]] MARVESK5_API Error read_header(const std::string& path, Header& out);
// The same, of a coded file held in memory.
[[nodiscard]] MARVESK5_API Error read_header_text(std::string_view coded, Header& out);
// Return ok when settings expect no header or the header fits them and the keys: kOtherVersion,
// then (when settings.hash_check) kOtherHash.
[[nodiscard]] MARVESK5_API Error check_header(const Header& header, const Settings& settings,
                                              const Keys& keys);

// ---- Encode and decode

// A notice of the keystream's generators (a seed of zero reset), in the order they happen.
enum class NoticeKind : int {
  kRandj3Reset = 0,
  kRandj2ResetA = 1,
  kRandj2ResetB = 2,
  kRandj4ResetA = 3,
  kRandj4ResetB = 4,
  kRandj1TooFewKeys = 5,
  kRandj1ZeroSeed = 6,  // position and key_count are set
};
struct Notice {
  NoticeKind kind;
  std::string_view text;  // its console line, "* RANDJ3 SEED VALUE OF ZERO; Reset OK"
  int position = 0;       // kRandj1ZeroSeed: the key chosen
  int key_count = 0;      // kRandj1ZeroSeed: the number of keys
};

// A kind of plain line that encoding will not give back as it was.
enum class LossKind : int {
  kLong = 0,            // longer than 80 characters: cut at 80
  kTrailingBlanks = 1,  // ends with blanks: dropped
  kOutsideRange = 2,    // a character outside the settings' range (a tab, UTF-8): back as "?"
  kLoneLf = 3,          // ends with LF alone: back with CR LF (not with Options::eol kLf)
  kLoneCr = 4,          // ends with CR alone: back with CR LF (with Options::eol kLf: LF)
  kNoLineEnd = 5,       // the last line has no line end: back with CR LF (or LF)
  kCtrlZ = 6,           // a Ctrl-Z at the start of a line ended the input: the rest is lost
  kCrLf = 7,            // with Options::eol kLf: ends with CR LF, back with LF alone
};
struct Loss {
  LossKind kind = LossKind::kLong;
  std::uint64_t lines = 0;       // lines of this kind (kCtrlZ: 1)
  std::uint64_t first_line = 0;  // the first one's number from 1 (kCtrlZ: the line it began)
  std::string text;              // a sentence: "2 lines lost their trailing blanks (first: line 4)"
};

// The line end of the decoded lines.
enum class LineEnd : int {
  kCrLf = 0,  // as the format writes every line
  kLf = 1,    // LF alone: a text with Unix line ends comes back byte for byte
};

struct Options {
  int threads = 0;     // threads for the keystream; 0: one per core (small inputs take one)
  bool force = false;  // replace an output file that exists
  bool quiet = false;  // drop the notices
  bool dash_is_standard = false;  // a file name "-" stands for standard input or output
  std::function<void(const Notice&)> notices = nullptr;  // receives each notice, unless quiet
  // Called with the bytes of input read before the first record and after each one, when the
  // input's size is known (a regular file).
  std::function<void(std::uint64_t done, std::uint64_t total)> progress = nullptr;
  // Put the output on the disk before it takes its name, and the name after: off is faster for
  // many small files, and a system crash soon after may lose them.
  bool sync = true;
  // Called with a sentence on what the run does that the caller may want to tell (an output that
  // cannot keep its owner and group).
  std::function<void(const std::string&)> warnings = nullptr;
  // Refuse, after the run and with the output left as it was, what would not be what the caller
  // expects: encoding an input with lines that will not come back as they are (kPlainLoss),
  // decoding a file whose structure loses text (kDamaged) or to a text that looks like noise
  // (kNoise). A stream keeps what was written.
  bool strict = false;
  // The line end of each decoded line. Encoding reads every line end and writes the same coded
  // bytes whatever eol is: the coded file cannot tell. There eol is the line end of the input
  // text, as it is to be decoded: with kLf, LF line ends come back as they are and are no loss
  // (kLoneLf), and CR LF ones are (kCrLf).
  LineEnd eol = LineEnd::kCrLf;
  // Called at the end of encoding with each kind of line that will not come back as it is, in
  // the order of LossKind but kCtrlZ last, also when strict refuses the run.
  std::function<void(const Loss&)> losses = nullptr;
  // Called at the end of a decoding that went through with what makes its output doubtful: an
  // Error of kDamaged, then of kNoise. Not called when strict refuses the run: the Error
  // returned says it.
  std::function<void(const Error&)> doubts = nullptr;
  // With sync, the folders the outputs are put in are synced by sync_folders() instead of after
  // each output: a run of many files syncs each folder once, before it reports them done.
  bool folder_sync_later = false;
  // Asked while the run goes, every few MiB of input and before each piece of work a thread
  // takes up, from any of the run's threads but one call at a time. Once it returns true the run
  // stops with kCancelled and the output is left as it was (a stream keeps what was written).
  std::function<bool()> cancel = nullptr;
  // The in-memory forms (encode, decode, inspect_text, check_text): the name their messages give
  // the input, as a file's; without one they say "the input text" (info's forms: "-").
  std::string name = {};
  // Later options are added at the end of this struct.
};

// Encode the plain text file input into the coded file output, or decode it back. The output
// is written beside its name and put in place only when the whole run succeeded; otherwise the
// named file stays as it was. It is refused when it is the input, the key file or the
// configuration file read (kOutputIsInput, kOutputIsKeyFile, kOutputIsSettings), or when it
// exists and options.force is not set (kOutputExists). A coded file's header is tested before
// any output is made.
[[nodiscard]] MARVESK5_API Error encode_file(const std::string& input, const std::string& output,
                                             const Settings& settings, const Keys& keys,
                                             const Options& options = {});
[[nodiscard]] MARVESK5_API Error decode_file(const std::string& input, const std::string& output,
                                             const Settings& settings, const Keys& keys,
                                             const Options& options = {});
// The same from descriptor in, read to its end, to descriptor out; neither is closed. Output
// already written when an error comes stays written.
[[nodiscard]] MARVESK5_API Error encode_stream(int in, int out, const Settings& settings,
                                               const Keys& keys, const Options& options = {});
[[nodiscard]] MARVESK5_API Error decode_stream(int in, int out, const Settings& settings,
                                               const Keys& keys, const Options& options = {});
// The same in memory: the text of a plain or coded file in, the other file's text in out
// (lines ending in CR LF). out is empty after an error.
[[nodiscard]] MARVESK5_API Error encode(std::string_view plain, std::string& coded,
                                        const Settings& settings, const Keys& keys,
                                        const Options& options = {});
[[nodiscard]] MARVESK5_API Error decode(std::string_view coded, std::string& plain,
                                        const Settings& settings, const Keys& keys,
                                        const Options& options = {});

// ---- Looking at coded files without keys, and checking them with keys

// A problem of a coded file's structure, as info and check show it.
struct LineProblem {
  std::uint64_t line = 0;  // from 1, the header line counted
  std::string text;        // what is wrong, in a sentence without the line number
  bool loses_text = true;  // decoding gives something else than was encoded (false: dropped
                           // trailing blanks, lone CR or LF line ends, no last line end)
};

struct Inspection {
  bool header = false;                // the first line begins as a header does
  std::string version;                // columns 2-22 of the header line, as they stand
  bool version_ok = false;            // this format's version tag
  bool hash_read = false;             // the header's columns 33-35 hold a number
  std::int32_t hash_count = 0;        // the number
  std::uint64_t lines = 0;            // all lines, the header included
  std::uint64_t coded_lines = 0;      // lines after the header
  int longest_count = -1;             // the largest count of a coded line, -1 for none
  std::uint64_t problem_count = 0;    // every problem found
  std::vector<LineProblem> problems;  // the first 100, by line
  bool damaged = false;               // a problem that loses text
  // The forms of info: one line; a block of lines; one JSON object on one line (no line end).
  std::string summary, report, json;
};

// Look at the coded file path (standard input for "-" with options.dash_is_standard) line by
// line. Fails with kInputOpen or kReadFailed only: what is wrong with the file is in out.
[[nodiscard]] MARVESK5_API Error inspect_file(const std::string& path, Inspection& out,
                                              const Options& options = {});

// The same, of a coded file held in memory (named by options.name). Fails with kCancelled only.
[[nodiscard]] MARVESK5_API Error inspect_text(std::string_view coded, Inspection& out,
                                              const Options& options = {});

enum class Verdict : int {
  kOk = 0,         // decodes under these keys and settings to what looks like a text
  kDamaged = 1,    // its structure loses text (inspection.problems), or it cannot be decoded
  kWrongKeys = 2,  // the header's hash count is not that of the keys
  kNoise = 3,      // decodes to what looks like noise: wrong keys, key order or settings
  kOtherKind = 4,  // not a coded file of this format: its header's version tag differs
};
struct Check {
  Verdict verdict = Verdict::kOk;
  std::string text;  // why, in a sentence ("ok" for kOk)
  Inspection inspection;
  // kOk with too few decoded characters to tell noise from text; text says how many are needed.
  bool too_few_to_tell = false;
  // kDamaged where the decoded text turns to noise at a line of the coded file and stays noise
  // to its end: that line (0 where it does not).
  std::uint64_t noise_from_line = 0;
};

// Decode path to nowhere and judge what comes back; nothing is written. Fails with the errors of
// the settings and keys, kInputOpen or kReadFailed: every other finding is out's verdict.
[[nodiscard]] MARVESK5_API Error check_file(const std::string& path, const Settings& settings,
                                            const Keys& keys, Check& out,
                                            const Options& options = {});
// The same, of a coded file held in memory (named by options.name). Fails with the errors of the
// settings and keys, or kCancelled.
[[nodiscard]] MARVESK5_API Error check_text(std::string_view coded, const Settings& settings,
                                            const Keys& keys, Check& out,
                                            const Options& options = {});

// ---- Repairing a coded file damaged inside

// One place where the decoded text turned to noise, and what put the decoder back in step.
struct RepairPlace {
  std::uint64_t coded_line = 0;  // the coded line (of the file read) where the text turned to noise
  std::uint64_t text_line = 0;   // the line of the text written where its mark stands (0: none)
  bool mended = false;           // the lines after it are text again
  int lines_lost = 0;            // lines marked lost there (an added line is dropped: 0)
  std::string found;             // "one line of 37 characters lost after coded line 19"
  std::vector<std::string> explanations;  // every explanation that mends it alike, found first
  double chi_square = 0;  // the noise statistic of the lines after the mend (text: far above
  double chi_limit = 0;   // this limit; noise: below it)
};

// A coded line that does not hold what its count says (a count that is no number or above 512,
// a line shorter or longer than 3 + its count): decoded as well as it could be.
struct RepairedLine {
  std::uint64_t coded_line = 0;
  std::string text;  // what is wrong with it
};

struct Repair {
  bool needed = false;   // some place was found; false: the file decodes whole
  bool complete = true;  // every place was mended
  std::vector<RepairPlace> places;
  std::vector<RepairedLine> damaged_lines;
  std::uint64_t lines_written = 0;
  std::string report;  // the report in sentences, one a line
  std::string json;    // the same as a JSON object
};

struct RepairOptions {
  // The line that stands for each gap; "%N" is the number of lines lost there.
  std::string mark = "~~~~ marvesk5 repair: %N line(s) lost here ~~~~";
};

// Decode the coded file input to output (Options as decode_file: force, dash_is_standard, sync),
// putting the decoder back in step wherever the text turns to noise. The output is written even
// where a place could not be mended (out.complete false). Fails as decode_file does.
[[nodiscard]] MARVESK5_API Error repair_file(const std::string& input, const std::string& output,
                                             const Settings& settings, const Keys& keys,
                                             Repair& out, const Options& options = {},
                                             const RepairOptions& repair = {});
// Write the report of a repair as JSON (repair.json) as the file path, beside it and put in
// place only when whole; an existing file is replaced only with force (else kOutputExists).
// kOutputOpen, kWriteFailed.
[[nodiscard]] MARVESK5_API Error write_repair_report(const std::string& path, const Repair& repair,
                                                     bool force);

// ---- Finding lost settings, and the order of the keys, again

// The settings as a configuration file (CONFIG.MV5) holds them: ten lines, each a value and a
// remark, with CR LF line ends.
MARVESK5_API std::string settings_text(const Settings& settings);
// Write settings_text() as the file path, or the keys as a key file readable by its owner alone
// (mode 0600), beside it and put in place only when whole. An existing file is replaced only
// with force (else kOutputExists); kOutputOpen, kWriteFailed. A configuration made new gets at
// most the permission bits `permissions` (those of the files it was found from), less the umask.
[[nodiscard]] MARVESK5_API Error write_settings_file(const std::string& path,
                                                     const Settings& settings, bool force,
                                                     unsigned permissions = 0666);
[[nodiscard]] MARVESK5_API Error write_keys_file(const std::string& path, const Keys& keys,
                                                 bool force);

struct RecoverOptions {
  bool key_order = false;    // also search the order of the keys
  bool ignore_hash = false;  // search also where a header's hash count is not the keys'
  int threads = 0;           // 0: one per core
  // Called now and then with the tries made and those planned.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress = nullptr;
  // Asked now and then: true stops the search with kCancelled.
  std::function<bool()> cancel = nullptr;
};

// Settings under which the coded files decode to text.
struct Candidate {
  Settings settings;      // NSHUF is a value inside reshuffle_low..reshuffle_high
  int reshuffle_low = 1;  // every NSHUF in this interval decodes the files alike
  int reshuffle_high = 999;
  double score = 0;  // how far the decoded text is from noise: about 0 for noise
  std::string text;  // "KIND 1, TRANSP Y, LOCODE 32, HICODE 126, ..."
};

struct Recovery {
  bool found = false;  // one answer: candidates[0], and config holds it
  // found: the answer alone. Otherwise the settings that decode the files differently and
  // cannot be told apart, best first; empty when nothing decodes to text.
  std::vector<Candidate> candidates;
  // The tries that came closest, decoded whole, best first; after kCancelled, the best that
  // decoded to text so far.
  std::vector<Candidate> closest;
  double margin_score = 0;         // the best try's score
  double next_score = 0;           // the best try's of another kind, transposition or range
  std::vector<std::int32_t> keys;  // with key_order: the keys in the order found
  int misfit_key = 0;       // with key_order: a key (from 1, in the order given) that fits no
  int misfit_position = 0;  // position, and the position it was left at; 0 for none
  int misfits = 0;          // with key_order: the keys that fit no position (found: 1 at most)
  std::string config;       // found: settings_text() of the answer
  std::string text;         // what was found, in a sentence
};

// Find the settings (and with key_order the order of keys) under which the coded texts decode
// to text. names name them in messages. Fails with the errors of the keys, kOtherHash where a
// header's hash count is not that of the keys (unless ignore_hash), kOtherVersion for files of
// which some have a header and some not, kCancelled: what was found is in out.
[[nodiscard]] MARVESK5_API Error recover(std::span<const std::string_view> coded,
                                         std::span<const std::string> names, const Keys& keys,
                                         Recovery& out, const RecoverOptions& options = {});
// The same for coded files, read whole; fails also with kInputOpen and kReadFailed.
[[nodiscard]] MARVESK5_API Error recover_files(const std::vector<std::string>& paths,
                                               const Keys& keys, Recovery& out,
                                               const RecoverOptions& options = {});

// Sync the folders that outputs written with folder_sync_later were put in since the last call,
// so that their names survive a crash. Fails with kWriteFailed, naming the folder.
[[nodiscard]] MARVESK5_API Error sync_folders();

// Make the folders above the output file that are missing, as mkdir -p would. Fails with
// kOutputOpen, naming the output.
[[nodiscard]] MARVESK5_API Error make_output_folders(const std::string& output);
// Remove the folders that make_output_folders made and that are still empty, deepest first: a
// run whose outputs all failed leaves none of its own.
MARVESK5_API void remove_empty_output_folders();

// Whether name (the last part of a path) is that of a temporary output a run writes beside
// its target, live or left by a run that was killed: never a file to take as an input.
[[nodiscard]] MARVESK5_API bool is_temporary_output_name(const std::string& name);

// For programs: on SIGINT, SIGTERM and SIGHUP remove the temporary output being written and
// end with status 128 + the signal; ignore SIGPIPE and SIGXFSZ (the write fails instead).
MARVESK5_API void install_signal_cleanup();
// For programs, first in main: a closed standard stream gets /dev/null, so no file takes its
// number.
MARVESK5_API void guard_standard_streams();
// Whether descriptor fd (0, 1 or 2) was closed when the program started.
MARVESK5_API bool standard_stream_closed(int fd);
// For programs: whether a status line (a progress bar) stands on standard error now, which the
// signal cleanup clears before the program ends.
MARVESK5_API void set_status_line_shown(bool shown);

// ---- Errors

// Stable numbers: a number keeps its meaning in every later version.
enum class Code : int {
  kOk = 0,
  // The configuration file
  kSettingsOpen = 10,      // it cannot be opened (detail: errno)
  kSettingsRead = 11,      // a line of it cannot be read (line; detail)
  kSettingsInvalid = 12,   // values the cipher cannot work with (problems)
  kSettingsTooLarge = 13,  // larger than 1 MiB: no configuration is (a device such as /dev/zero)
  // The key bank
  kKeysOpen = 20,      // the key file cannot be opened (detail: errno)
  kKeysRead = 21,      // a line of it holds no key (line; detail)
  kTooManyKeys = 22,   // a 1000th key
  kTooFewKeys = 23,    // fewer than 3 keys
  kKeysTooLarge = 24,  // the key file is larger than 1 MiB: no key file is
  // The files
  kInputOpen = 30,         // the input cannot be opened (detail: errno)
  kOutputIsInput = 31,     // the output is the input file
  kOutputIsKeyFile = 32,   // the output is the key file
  kOutputIsSettings = 33,  // the output is the configuration file
  kOutputExists = 34,      // the output exists and force is not set
  kOutputOpen = 35,        // the output cannot be made (detail: errno)
  kOutputSticky = 36,      // the output is another user's file in a sticky folder
  kOutputAppeared = 37,    // a file took the output's name during the run and was left as it is
  kInputClosed = 38,       // the input is standard input, which the process was given closed
  kOutputClosed = 39,      // the output is standard output, which the process was given closed
  // The coded file's header
  kHeaderMissing = 40,  // the coded file is empty
  kHeaderRead = 41,     // its hash count columns hold no number (detail)
  kOtherVersion = 42,   // it is not a coded file of this kind (version)
  kOtherHash = 43,      // the keys do not match it (header_hash, keys_hash)
  kHashTooWide = 44,    // the keys' hash count does not fit the header's 3 columns (keys_hash)
  // The records
  kReadFailed = 50,   // the input cannot be read (detail: errno)
  kWriteFailed = 51,  // the output cannot be written (detail: errno)
  kDamagedLine = 52,  // a coded line is damaged or the file ends early (line; detail)
  kInputShrank = 53,  // the input file became shorter while it was read
  // The refusals of Options::strict; the output is left as it was
  kNoise = 60,         // the decoded text looks like noise
  kPlainLoss = 61,     // lines of the input will not come back as they are (Options::losses)
  kDamaged = 62,       // the coded file's structure loses text: cut or split records (line)
  kTurnsToNoise = 63,  // the decoded text turns to noise at a line and stays noise (line)
  // The caller
  kCancelled = 70,  // Options::cancel stopped the run; the output is left as it was
  // The library itself
  kInternal = 90,  // memory ran out, or a callback threw (message)
};

// What an Error's detail number is.
enum class Detail : int {
  kNone = 0,
  kSystem = 1,  // an errno value
  kRecord = 2,  // a record-layout number: 1250 malformed layout, 1251 field too long or out of
                // range, 1274 not a number, 1276 the data ended early, 1277 a coded count above
                // 512, 1278 not connected, 1279 a coded line that ends inside its count
};

// A setting the cipher cannot work with: its line in the configuration file, and why.
struct Problem {
  int line = 0;
  std::string text;
  std::string message = {};  // the sentence, naming the file and the line
};

struct Error {
  Code code = Code::kOk;
  std::string message;  // one sentence, with the file named
  Detail detail_kind = Detail::kNone;
  int detail = 0;                 // the errno or record-layout number, by detail_kind
  std::string reason;             // what detail means, in a few words ("No such file or directory")
  std::string file;               // the file at fault, as named (the configuration found, for "")
  std::uint64_t line = 0;         // its line at fault, 0 for none
  std::vector<Problem> problems;  // kSettingsInvalid: each problem, in line order
  std::string version;            // kOtherVersion: the tag the header holds
  std::int32_t header_hash = 0;   // kOtherHash: the header's hash count
  std::int32_t keys_hash = 0;     // kOtherHash, kHashTooWide: the keys' hash count

  [[nodiscard]] bool ok() const { return code == Code::kOk; }
};

}  // namespace marvesk5
