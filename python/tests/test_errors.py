# The library's failures as Python exceptions: their kind, the OSError they also are where a file
# could not be opened, read or written, the library's sentence as str(), and the callbacks'
# exceptions coming back as they were raised.
import errno
import inspect
import os
import re

import pytest

import marvesk5


def settings_and_keys():
    return marvesk5.Settings.read("CONFIG.MV5"), marvesk5.Keys.read("keys.txt")


FILE_ERRORS = [
    ("missing configuration", lambda s, k: marvesk5.Settings.read("none.MV5"),
     marvesk5.SettingsError, FileNotFoundError, errno.ENOENT, "none.MV5",
     "cannot open configuration 'none.MV5': No such file or directory"),
    ("missing key file", lambda s, k: marvesk5.Keys.read("none.txt"),
     marvesk5.KeysError, FileNotFoundError, errno.ENOENT, "none.txt",
     "cannot open key file 'none.txt': No such file or directory"),
    ("missing input", lambda s, k: marvesk5.encode_file("none.txt", "out.mv5", s, k),
     marvesk5.FileError, FileNotFoundError, errno.ENOENT, "none.txt",
     "cannot open the input 'none.txt': No such file or directory"),
    ("folder as input", lambda s, k: marvesk5.encode_file("sub", "out.mv5", s, k),
     marvesk5.FileError, IsADirectoryError, errno.EISDIR, "sub",
     "cannot open the input 'sub': Is a directory"),
    ("output exists", lambda s, k: marvesk5.encode_file("logbook.txt", "exists.mv5", s, k),
     marvesk5.FileError, FileExistsError, errno.EEXIST, "exists.mv5",
     "the output 'exists.mv5' exists"),
    ("output folder missing", lambda s, k: marvesk5.encode_file("logbook.txt", "no/out.mv5", s, k),
     marvesk5.FileError, FileNotFoundError, errno.ENOENT, "no/out.mv5",
     "cannot open the output 'no/out.mv5': No such file or directory"),
    ("missing coded file", lambda s, k: marvesk5.read_header("none.mv5"),
     marvesk5.FileError, FileNotFoundError, errno.ENOENT, "none.mv5",
     "cannot open the input 'none.mv5': No such file or directory"),
    ("inspect a missing file", lambda s, k: marvesk5.inspect_file("none.mv5"),
     marvesk5.FileError, FileNotFoundError, errno.ENOENT, "none.mv5",
     "cannot open 'none.mv5': No such file or directory"),
    ("check a missing file", lambda s, k: marvesk5.check_file("none.mv5", s, k),
     marvesk5.FileError, FileNotFoundError, errno.ENOENT, "none.mv5",
     "cannot open 'none.mv5': No such file or directory"),
]


@pytest.mark.parametrize("call, kind, os_kind, number, filename, message",
                         [case[1:] for case in FILE_ERRORS], ids=[case[0] for case in FILE_ERRORS])
def test_file_errors_are_also_os_errors_that_keep_the_library_sentence(
        folder, call, kind, os_kind, number, filename, message):
    (folder / "sub").mkdir()
    (folder / "exists.mv5").write_bytes(b"kept")
    settings, keys = settings_and_keys()
    with pytest.raises(os_kind) as caught:
        call(settings, keys)
    e = caught.value
    assert isinstance(e, kind) and isinstance(e, marvesk5.Error) and isinstance(e, OSError)
    assert type(e).__name__ == kind.__name__
    assert str(e) == message
    assert (e.errno, e.filename, e.strerror) == (number, filename, os.strerror(number))
    assert (folder / "exists.mv5").read_bytes() == b"kept"
    assert not (folder / "out.mv5").exists()


def test_a_failed_write_is_an_os_error_of_its_errno(folder):
    settings, keys = settings_and_keys()
    with open("logbook.txt", "rb") as plain, open("/dev/full", "wb") as full:
        with pytest.raises(OSError) as caught:
            marvesk5.encode_stream(plain, full, settings, keys)
    e = caught.value
    assert isinstance(e, marvesk5.RecordError)
    assert e.code == marvesk5.Code.WRITE_FAILED
    assert e.errno == errno.ENOSPC
    assert str(e) == f"cannot write descriptor {e.filename[len('descriptor '):]}: " \
                     "No space left on device"


@pytest.mark.parametrize("call, kind, code", [
    (lambda s, k: marvesk5.decode(b"", s, k), marvesk5.HeaderError, marvesk5.Code.HEADER_MISSING),
    (lambda s, k: marvesk5.decode(marvesk5.encode(b"X\r\n", s, k), s, marvesk5.Keys([1, 2, 3])),
     marvesk5.HeaderError, marvesk5.Code.OTHER_HASH),
    (lambda s, k: marvesk5.encode_file("logbook.txt", "logbook.txt", s, k, force=True),
     marvesk5.FileError, marvesk5.Code.OUTPUT_IS_INPUT),
    (lambda s, k: marvesk5.encode_file("logbook.txt", "keys.txt", s, k, force=True),
     marvesk5.FileError, marvesk5.Code.OUTPUT_IS_KEY_FILE),
], ids=["empty", "other keys", "output is input", "output is key file"])
def test_what_is_not_a_system_failure_is_no_os_error(folder, call, kind, code):
    settings, keys = settings_and_keys()
    with pytest.raises(kind) as caught:
        call(settings, keys)
    assert not isinstance(caught.value, OSError)
    assert caught.value.code is code


def test_every_name_a_docstring_gives_exists():
    named = set()
    for name, value in vars(marvesk5).items():
        doc = inspect.getdoc(value) or ""
        named |= set(re.findall(r"marvesk5\.(\w+)", doc))
        for enum_name, member in re.findall(r"\b(Code|Verdict|LossKind|NoticeKind)\.(\w+)", doc):
            assert hasattr(getattr(marvesk5, enum_name), member), (name, enum_name, member)
    assert {n for n in named if not hasattr(marvesk5, n)} == set()


class Stop(Exception):
    pass


CALLBACK_FAULTS = [
    ("progress, an exception of the caller's", "progress", Stop("from progress")),
    ("progress, Ctrl-C", "progress", KeyboardInterrupt()),
    ("notices, an exception of the caller's", "notices", Stop("from notices")),
    ("notices, Ctrl-C", "notices", KeyboardInterrupt()),
]


@pytest.mark.parametrize("callback, exception", [case[1:] for case in CALLBACK_FAULTS],
                         ids=[case[0] for case in CALLBACK_FAULTS])
@pytest.mark.parametrize("threads", [1, 4])
def test_an_exception_in_a_callback_comes_back_as_itself_and_stops_the_run(
        folder, callback, exception, threads):
    # Kind 2 with keys of zero: a notice at every record.
    settings, keys = marvesk5.Settings(kind=2), marvesk5.Keys([0] * 8)
    (folder / "plain.txt").write_bytes(b"A LINE OF TEXT \r\n" * 200000)
    calls = []

    def fault(*args):
        calls.append(args)
        if len(calls) == 2:
            raise exception

    with pytest.raises(type(exception)) as caught:
        try:
            marvesk5.encode_file("plain.txt", "out.mv5", settings, keys, threads=threads,
                                 **{callback: fault})
        except marvesk5.Error:
            pytest.fail("the callback's exception came back as marvesk5.Error")
    assert caught.value is exception
    assert len(calls) == 2  # nothing more is called once it raised
    assert sorted(os.listdir(".")) == ["CONFIG.MV5", "keys.txt", "logbook.txt", "plain.txt"]


def test_an_exception_in_a_callback_of_an_in_memory_run_comes_back_as_itself():
    settings, keys = marvesk5.Settings(kind=2), marvesk5.Keys([0] * 8)

    def fault(*args):
        raise Stop("from notices")

    with pytest.raises(Stop) as caught:
        marvesk5.encode(b"TEXT\r\n", settings, keys, notices=fault)
    assert str(caught.value) == "from notices"


def test_an_exception_in_the_losses_callback_comes_back_as_itself(folder):
    settings, keys = settings_and_keys()
    (folder / "plain.txt").write_bytes(b"TRAILING \r\n")

    def fault(loss):
        raise SystemExit(3)

    with pytest.raises(SystemExit) as caught:
        marvesk5.encode_file("plain.txt", "out.mv5", settings, keys, losses=fault)
    assert caught.value.code == 3
