// The module's classes written in Python: the errors, the warnings, the enumerations and the
// plain records of results, made once when the module is imported.
#pragma once

namespace mv5py {

// Defines in Python source the classes that the C++ code looks up on g_module by name and fills.
// The enumerations receive the library's numbers as plain integers, so their values must equal the
// library's. Most record fields are passed by position, so reordering a dataclass means changing
// its converter too. _error joins an error class with a base such as ValueError and caches the
// pair in _both, so equal failures share one class. The raw string ends at the first closing
// parenthesis followed directly by a double quote, so the Python text must not contain that pair.
constexpr const char* kClasses = R"(
import dataclasses as _dataclasses
import enum as _enum
import os as _os


class Code(_enum.IntEnum):
    """The stable numbers of the library's failures (Error.code)."""
    OK = 0
    SETTINGS_OPEN = 10
    SETTINGS_READ = 11
    SETTINGS_INVALID = 12
    SETTINGS_TOO_LARGE = 13
    KEYS_OPEN = 20
    KEYS_READ = 21
    TOO_MANY_KEYS = 22
    TOO_FEW_KEYS = 23
    KEYS_TOO_LARGE = 24
    INPUT_OPEN = 30
    OUTPUT_IS_INPUT = 31
    OUTPUT_IS_KEY_FILE = 32
    OUTPUT_IS_SETTINGS = 33
    OUTPUT_EXISTS = 34
    OUTPUT_OPEN = 35
    OUTPUT_STICKY = 36
    OUTPUT_APPEARED = 37
    INPUT_CLOSED = 38
    OUTPUT_CLOSED = 39
    HEADER_MISSING = 40
    HEADER_READ = 41
    OTHER_VERSION = 42
    OTHER_HASH = 43
    HASH_TOO_WIDE = 44
    READ_FAILED = 50
    WRITE_FAILED = 51
    DAMAGED_LINE = 52
    INPUT_SHRANK = 53
    NOISE = 60
    PLAIN_LOSS = 61
    DAMAGED = 62
    TURNS_TO_NOISE = 63
    CANCELLED = 70
    INTERNAL = 90


class Verdict(_enum.IntEnum):
    """What check_file finds of a coded file."""
    OK = 0
    DAMAGED = 1
    WRONG_KEYS = 2
    NOISE = 3
    OTHER_KIND = 4


class LossKind(_enum.IntEnum):
    """A kind of plain line that encoding will not give back as it was."""
    LONG = 0
    TRAILING_BLANKS = 1
    OUTSIDE_RANGE = 2
    LONE_LF = 3
    LONE_CR = 4
    NO_LINE_END = 5
    CTRL_Z = 6
    CR_LF = 7


class NoticeKind(_enum.IntEnum):
    """A notice of the keystream's generators (a seed of zero reset)."""
    RANDJ3_RESET = 0
    RANDJ2_RESET_A = 1
    RANDJ2_RESET_B = 2
    RANDJ4_RESET_A = 3
    RANDJ4_RESET_B = 4
    RANDJ1_TOO_FEW_KEYS = 5
    RANDJ1_ZERO_SEED = 6


class KeyWarningKind(_enum.IntEnum):
    """A key-file line that may not say what its writer meant."""
    MISALIGNED = 0
    BLANK = 1
    REPEAT = 2
    RESET = 3


class Error(Exception):
    """A failure of marvesk5; str() is the library's sentence.

    .code is a Code; .detail with .detail_kind (1: an errno, 2: a record-layout number) and
    .reason, what it means; .file and .line, where; .problems, the (line, text) of each unusable
    setting; .version, the tag of a header of another kind; .header_hash and .keys_hash, the hash
    counts that do not match. A failure to open, read or write a file is also an OSError (such as
    FileNotFoundError or FileExistsError) with .errno, .strerror and .filename."""

    def __init__(self, message, code=0, detail_kind=0, detail=0, reason="", file="", line=0,
                 problems=(), version="", header_hash=0, keys_hash=0):
        super().__init__(message)
        self.message = message
        try:
            self.code = Code(code)
        except ValueError:
            self.code = code
        self.detail_kind = detail_kind
        self.detail = detail
        self.reason = reason
        self.file = file
        self.line = line
        self.problems = list(problems)
        self.version = version
        self.header_hash = header_hash
        self.keys_hash = keys_hash

    def __str__(self):
        return self.message


class SettingsError(Error):
    """The configuration: it cannot be opened or read, or its values are unusable."""


class KeysError(Error):
    """The key file cannot be opened or read, or there are too few or too many keys."""


class FileError(Error):
    """The input cannot be opened, or the output is refused or cannot be made."""


class HeaderError(Error):
    """The coded file's header: empty, unreadable, another kind of file, keys that do not match."""


class RecordError(Error):
    """Reading or writing the records failed, or a coded line is damaged."""


_both = {}


def _error(kind, base, message, errno, **values):
    """The error of class kind that is also a base (OSError, ValueError, ...) when base is set."""
    cls = kind
    if base is not None:
        cls = _both.get((kind, base))
        if cls is None:
            cls = type(kind.__name__, (kind, base),
                       {"__module__": kind.__module__, "__qualname__": kind.__qualname__,
                        "__doc__": kind.__doc__})
            _both[(kind, base)] = cls
    e = cls(message, **values)
    if errno is not None:
        e.errno = errno
        e.strerror = values["reason"] or _os.strerror(errno)
        e.filename = values["file"]
    return e


def _os_error_class(errno):
    return type(OSError(errno, ""))


class LossWarning(UserWarning):
    """Encoding will not give some lines back as they were: .kind (a LossKind), .lines (how
    many), .first_line (the first one's number from 1); str() says it in a sentence."""

    def __init__(self, text, kind, lines, first_line):
        super().__init__(text)
        self.kind = LossKind(kind)
        self.lines = lines
        self.first_line = first_line


class DoubtWarning(UserWarning):
    """A decoding went through but its output is doubtful: .code is Code.DAMAGED (the coded
    file's structure loses text, at .line), Code.NOISE (the text looks like noise) or
    Code.TURNS_TO_NOISE (it turns to noise at .line and stays noise)."""

    def __init__(self, text, code, line):
        super().__init__(text)
        self.code = Code(code)
        self.line = line


class KeyFileWarning(UserWarning):
    """A key-file line that may not say what its writer meant (Keys.read with settings): .kind
    (a KeyWarningKind), .line (from 1); str() begins with "line N: "."""

    def __init__(self, text, kind, line):
        super().__init__(text)
        self.kind = KeyWarningKind(kind)
        self.line = line


class SettingsWarning(UserWarning):
    """A value of usable settings that works otherwise than it reads (Settings.check): .line
    of the configuration file."""

    def __init__(self, text, line):
        super().__init__(text)
        self.line = line


class RunWarning(UserWarning):
    """What a run did that its caller may want to know: an output replaced with force that
    cannot keep its owner and group."""


@_dataclasses.dataclass(frozen=True)
class SettingText:
    """One line of a configuration file explained, in the words mvsetup5 shows: its line
    (1 to 10), its name ("KIND"), whether it is a Y/N flag, and what it is for."""
    line: int
    name: str
    flag: bool
    explanation: str


@_dataclasses.dataclass(frozen=True)
class Loss:
    """A kind of plain line that encoding will not give back as it was."""
    kind: LossKind
    lines: int
    first_line: int
    text: str


@_dataclasses.dataclass(frozen=True)
class LineProblem:
    """A problem of a coded file's structure: its line (from 1, the header counted), what is
    wrong, and whether decoding gives something else than was encoded."""
    line: int
    text: str
    loses_text: bool


@_dataclasses.dataclass(frozen=True)
class Inspection:
    """What a coded file is, looked at without keys (inspect_file)."""
    header: bool
    version: str
    version_ok: bool
    hash_read: bool
    hash_count: int
    lines: int
    coded_lines: int
    longest_count: int
    problem_count: int
    problems: tuple
    damaged: bool
    summary: str
    report: str
    json: str


@_dataclasses.dataclass(frozen=True)
class Candidate:
    """Settings under which coded texts decode to text: every reshuffle from reshuffle_low to
    reshuffle_high decodes them alike; score, how far the text is from noise (about 0 for
    noise); text, the settings in a line."""
    settings: object
    reshuffle_low: int
    reshuffle_high: int
    score: float
    text: str


@_dataclasses.dataclass(frozen=True)
class Recovery:
    """What recover found: found (one answer, candidates[0], config its configuration file's
    text), or the candidates that cannot be told apart, best first; the closest tries; the
    best try's score and the best of another kind, transposition or range; with key_order the
    keys in the order found, and a key that fits no position (misfit_key, from 1, left at
    misfit_position; 0 for none) of misfits; what was found, in a sentence."""
    found: bool
    candidates: tuple
    closest: tuple
    margin_score: float
    next_score: float
    keys: tuple
    misfit_key: int
    misfit_position: int
    misfits: int
    config: str
    text: str


@_dataclasses.dataclass(frozen=True)
class RepairPlace:
    """A place where the decoded text turned to noise: the coded line of the file read, the
    line of the text written where its mark stands (0: none), whether the lines after it are
    text again, the lines marked lost there, what was found in a sentence, every explanation
    that mends it alike, and the noise statistic of the lines after the mend with its limit."""
    coded_line: int
    text_line: int
    mended: bool
    lines_lost: int
    found: str
    explanations: tuple
    chi_square: float
    chi_limit: float


@_dataclasses.dataclass(frozen=True)
class RepairedLine:
    """A coded line that does not hold what its count says, decoded as well as it could be."""
    coded_line: int
    text: str


@_dataclasses.dataclass(frozen=True)
class Repair:
    """What repair_file did: whether some place was found (needed), whether every place was
    mended (complete), the places, the damaged lines, the lines written, and the report in
    sentences and as JSON."""
    needed: bool
    complete: bool
    places: tuple
    damaged_lines: tuple
    lines_written: int
    report: str
    json: str


@_dataclasses.dataclass(frozen=True)
class Check:
    """What check_file finds: the verdict, why in a sentence ("ok" for Verdict.OK), the
    inspection of the file, with Verdict.OK whether there were too few decoded characters to
    tell noise from text (text then says how many are needed), and with Verdict.DAMAGED the
    line where the decoded text turns to noise and stays noise (0 where it does not)."""
    verdict: Verdict
    text: str
    inspection: Inspection
    too_few_to_tell: bool = False
    noise_from_line: int = 0
)";

}  // namespace mv5py
