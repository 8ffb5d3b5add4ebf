# The types of the module marvesk5, for editors and type checkers.
import enum
import os
from typing import Any, Callable, Iterable, Iterator, Literal, Optional, Union, overload

from typing_extensions import Buffer

__version__: str
FORMAT_VERSION: str

StrPath = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
FileLike = Union[int, Any]  # a descriptor, or an object with fileno()
LineEndName = Literal["crlf", "lf"]
NoticeCallback = Callable[[NoticeKind, str, int, int], Any]
ProgressCallback = Callable[[int, int], Any]
LossCallback = Callable[[Loss], Any]
DoubtCallback = Callable[[Error], Any]

class Code(enum.IntEnum):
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

class Verdict(enum.IntEnum):
    OK = 0
    DAMAGED = 1
    WRONG_KEYS = 2
    NOISE = 3
    OTHER_KIND = 4

class LossKind(enum.IntEnum):
    LONG = 0
    TRAILING_BLANKS = 1
    OUTSIDE_RANGE = 2
    LONE_LF = 3
    LONE_CR = 4
    NO_LINE_END = 5
    CTRL_Z = 6
    CR_LF = 7

class NoticeKind(enum.IntEnum):
    RANDJ3_RESET = 0
    RANDJ2_RESET_A = 1
    RANDJ2_RESET_B = 2
    RANDJ4_RESET_A = 3
    RANDJ4_RESET_B = 4
    RANDJ1_TOO_FEW_KEYS = 5
    RANDJ1_ZERO_SEED = 6

class KeyWarningKind(enum.IntEnum):
    MISALIGNED = 0
    BLANK = 1
    REPEAT = 2
    RESET = 3

class Error(Exception):
    message: str
    code: Code
    detail_kind: int
    detail: int
    reason: str
    file: str
    line: int
    problems: list[tuple[int, str]]
    version: str
    header_hash: int
    keys_hash: int
    # Set where the error is also an OSError.
    errno: int
    strerror: str
    filename: str
    def __init__(
        self,
        message: str,
        code: int = ...,
        detail_kind: int = ...,
        detail: int = ...,
        reason: str = ...,
        file: str = ...,
        line: int = ...,
        problems: Iterable[tuple[int, str]] = ...,
        version: str = ...,
        header_hash: int = ...,
        keys_hash: int = ...,
    ) -> None: ...

class SettingsError(Error): ...
class KeysError(Error): ...
class FileError(Error): ...
class HeaderError(Error): ...
class RecordError(Error): ...

class LossWarning(UserWarning):
    kind: LossKind
    lines: int
    first_line: int
    def __init__(self, text: str, kind: int, lines: int, first_line: int) -> None: ...

class DoubtWarning(UserWarning):
    code: Code
    line: int
    def __init__(self, text: str, code: int, line: int) -> None: ...

class KeyFileWarning(UserWarning):
    kind: KeyWarningKind
    line: int
    def __init__(self, text: str, kind: int, line: int) -> None: ...

class SettingsWarning(UserWarning):
    line: int
    def __init__(self, text: str, line: int) -> None: ...

class RunWarning(UserWarning): ...

class SettingText:
    line: int
    name: str
    flag: bool
    explanation: str
    def __init__(self, line: int, name: str, flag: bool, explanation: str) -> None: ...

class Loss:
    kind: LossKind
    lines: int
    first_line: int
    text: str
    def __init__(self, kind: LossKind, lines: int, first_line: int, text: str) -> None: ...

class LineProblem:
    line: int
    text: str
    loses_text: bool
    def __init__(self, line: int, text: str, loses_text: bool) -> None: ...

class Inspection:
    header: bool
    version: str
    version_ok: bool
    hash_read: bool
    hash_count: int
    lines: int
    coded_lines: int
    longest_count: int
    problem_count: int
    problems: tuple[LineProblem, ...]
    damaged: bool
    summary: str
    report: str
    json: str

class Candidate:
    settings: Settings
    reshuffle_low: int
    reshuffle_high: int
    score: float
    text: str

class Recovery:
    found: bool
    candidates: tuple[Candidate, ...]
    closest: tuple[Candidate, ...]
    margin_score: float
    next_score: float
    keys: tuple[int, ...]
    misfit_key: int
    misfit_position: int
    misfits: int
    config: str
    text: str

class RepairPlace:
    coded_line: int
    text_line: int
    mended: bool
    lines_lost: int
    found: str
    explanations: tuple[str, ...]
    chi_square: float
    chi_limit: float

class RepairedLine:
    coded_line: int
    text: str

class Repair:
    needed: bool
    complete: bool
    places: tuple[RepairPlace, ...]
    damaged_lines: tuple[RepairedLine, ...]
    lines_written: int
    report: str
    json: str

class Check:
    verdict: Verdict
    text: str
    inspection: Inspection
    too_few_to_tell: bool
    noise_from_line: int

class Settings:
    kind: int
    key_file: bool
    transpose: bool
    low_code: int
    high_code: int
    header: bool
    hash_check: bool
    reshuffle: int
    echo_in: bool
    echo_out: bool
    @property
    def path(self) -> str: ...
    def __init__(
        self,
        *,
        kind: int = 1,
        key_file: bool = True,
        transpose: bool = True,
        low_code: int = 32,
        high_code: int = 126,
        header: bool = True,
        hash_check: bool = True,
        reshuffle: int = 7,
        echo_in: bool = False,
        echo_out: bool = False,
    ) -> None: ...
    @staticmethod
    def read(path: Optional[StrPath] = None) -> Settings: ...
    @staticmethod
    def from_bytes(data: Union[str, Buffer], name: Optional[StrPath] = None) -> Settings: ...
    def check(self) -> None: ...
    def acting_kind(self) -> int: ...
    def warnings(self) -> list[tuple[int, str]]: ...
    def text(self) -> str: ...
    def write(self, path: StrPath, *, force: bool = False, permissions: int = 0o666) -> None: ...

class Keys:
    def __init__(self, keys: Iterable[int]) -> None: ...
    @staticmethod
    def read(path: StrPath, settings: Optional[Settings] = None) -> Keys: ...
    @staticmethod
    def from_bytes(
        data: Union[str, Buffer],
        settings: Optional[Settings] = None,
        name: Optional[StrPath] = None,
    ) -> Keys: ...
    def write(self, path: StrPath, *, force: bool = False) -> None: ...
    @property
    def path(self) -> str: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[int]: ...
    def hash_count(self) -> int: ...
    def check(self) -> None: ...

class Header:
    @property
    def present(self) -> bool: ...
    @property
    def version(self) -> str: ...
    @property
    def hash_count(self) -> int: ...
    def check(self, settings: Settings, keys: Keys) -> None: ...

def find_settings_file(folder: StrPath = ".") -> str: ...
def user_settings_file() -> str: ...
def setting_texts() -> list[SettingText]: ...
def setting_meaning(settings: Settings, line: int) -> str: ...
def read_header(source: Union[StrPath, Buffer]) -> Header: ...
@overload
def encode(
    data: str,
    settings: Settings,
    keys: Keys,
    *,
    threads: int = 0,
    quiet: bool = False,
    notices: Optional[NoticeCallback] = None,
    strict: bool = False,
    eol: LineEndName = "crlf",
    losses: Optional[LossCallback] = None,
    name: Optional[StrPath] = None,
) -> str: ...
@overload
def encode(
    data: Buffer,
    settings: Settings,
    keys: Keys,
    *,
    threads: int = 0,
    quiet: bool = False,
    notices: Optional[NoticeCallback] = None,
    strict: bool = False,
    eol: LineEndName = "crlf",
    losses: Optional[LossCallback] = None,
    name: Optional[StrPath] = None,
) -> bytes: ...
@overload
def decode(
    data: str,
    settings: Settings,
    keys: Keys,
    *,
    threads: int = 0,
    quiet: bool = False,
    notices: Optional[NoticeCallback] = None,
    strict: bool = False,
    eol: LineEndName = "crlf",
    doubts: Optional[DoubtCallback] = None,
    name: Optional[StrPath] = None,
) -> str: ...
@overload
def decode(
    data: Buffer,
    settings: Settings,
    keys: Keys,
    *,
    threads: int = 0,
    quiet: bool = False,
    notices: Optional[NoticeCallback] = None,
    strict: bool = False,
    eol: LineEndName = "crlf",
    doubts: Optional[DoubtCallback] = None,
    name: Optional[StrPath] = None,
) -> bytes: ...
def encode_file(
    input: StrPath,
    output: StrPath,
    settings: Settings,
    keys: Keys,
    *,
    force: bool = False,
    threads: int = 0,
    quiet: bool = False,
    notices: Optional[NoticeCallback] = None,
    progress: Optional[ProgressCallback] = None,
    strict: bool = False,
    eol: LineEndName = "crlf",
    losses: Optional[LossCallback] = None,
    sync: bool = True,
) -> None: ...
def decode_file(
    input: StrPath,
    output: StrPath,
    settings: Settings,
    keys: Keys,
    *,
    force: bool = False,
    threads: int = 0,
    quiet: bool = False,
    notices: Optional[NoticeCallback] = None,
    progress: Optional[ProgressCallback] = None,
    strict: bool = False,
    eol: LineEndName = "crlf",
    doubts: Optional[DoubtCallback] = None,
    sync: bool = True,
) -> None: ...
def encode_stream(
    input: FileLike,
    output: FileLike,
    settings: Settings,
    keys: Keys,
    *,
    threads: int = 0,
    quiet: bool = False,
    notices: Optional[NoticeCallback] = None,
    progress: Optional[ProgressCallback] = None,
    strict: bool = False,
    eol: LineEndName = "crlf",
    losses: Optional[LossCallback] = None,
) -> None: ...
def decode_stream(
    input: FileLike,
    output: FileLike,
    settings: Settings,
    keys: Keys,
    *,
    threads: int = 0,
    quiet: bool = False,
    notices: Optional[NoticeCallback] = None,
    progress: Optional[ProgressCallback] = None,
    strict: bool = False,
    eol: LineEndName = "crlf",
    doubts: Optional[DoubtCallback] = None,
) -> None: ...
def inspect_file(path: StrPath) -> Inspection: ...
def check_file(path: StrPath, settings: Settings, keys: Keys, *, threads: int = 0) -> Check: ...
def inspect_text(data: Union[str, Buffer], *, name: Optional[StrPath] = None) -> Inspection: ...
def check_text(
    data: Union[str, Buffer],
    settings: Settings,
    keys: Keys,
    *,
    name: Optional[StrPath] = None,
    threads: int = 0,
) -> Check: ...
def recover(
    texts: Iterable[Union[str, Buffer]],
    keys: Keys,
    *,
    names: Optional[Iterable[StrPath]] = None,
    key_order: bool = False,
    ignore_hash: bool = False,
    threads: int = 0,
    progress: Optional[ProgressCallback] = None,
) -> Recovery: ...
def recover_files(
    paths: Iterable[StrPath],
    keys: Keys,
    *,
    key_order: bool = False,
    ignore_hash: bool = False,
    threads: int = 0,
    progress: Optional[ProgressCallback] = None,
) -> Recovery: ...
def repair_file(
    input: StrPath,
    output: StrPath,
    settings: Settings,
    keys: Keys,
    *,
    force: bool = False,
    sync: bool = True,
    eol: LineEndName = "crlf",
    mark: Optional[str] = None,
) -> Repair: ...
def quoted_name(name: StrPath) -> str: ...
def is_temporary_output_name(name: StrPath) -> bool: ...
