# Paths and data as Python hands them: what each form gives, and what is refused before anything
# is opened or written.
import array
import os
import pathlib

import pytest

import marvesk5


class BytesPath:
    """An os.PathLike whose path is bytes."""

    def __init__(self, path):
        self.path = os.fsencode(path)

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("form", [str, os.fsencode, pathlib.Path, BytesPath],
                         ids=["str", "bytes", "Path", "PathLike of bytes"])
def test_every_path_form_names_the_same_file(folder, form):
    settings = marvesk5.Settings.read(form("CONFIG.MV5"))
    keys = marvesk5.Keys.read(form("keys.txt"))
    assert (settings.path, keys.path) == ("CONFIG.MV5", "keys.txt")
    marvesk5.encode_file(form("logbook.txt"), form("out.mv5"), settings, keys)
    marvesk5.decode_file(form("out.mv5"), form("back.txt"), settings, keys)
    assert (folder / "back.txt").read_bytes() == (folder / "logbook.txt").read_bytes()
    if form is not os.fsencode:  # bytes handed to read_header are the coded file's own
        assert marvesk5.read_header(form("out.mv5")).hash_count == keys.hash_count()
    assert marvesk5.inspect_file(form("out.mv5")).coded_lines == 388
    assert marvesk5.check_file(form("out.mv5"), settings, keys).verdict == marvesk5.Verdict.OK
    assert marvesk5.find_settings_file(form(".")) == "CONFIG.MV5"


def test_a_path_that_is_not_ascii_is_kept_byte_for_byte(folder):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([3, 5, 7])
    name = b"caf\xe9.mv5"  # not UTF-8: str forms carry it as a surrogate
    marvesk5.encode_file("logbook.txt", name, settings, keys)
    assert name in os.listdir(b".")
    marvesk5.decode_file(os.fsdecode(name), "back.txt", settings, keys)
    with pytest.raises(marvesk5.FileError) as caught:
        marvesk5.encode_file("logbook.txt", name, settings, keys)
    assert caught.value.filename == os.fsdecode(name)


BAD_PATHS = [
    (None, TypeError, "expected str, bytes or os.PathLike object, not NoneType"),
    (7, TypeError, "expected str, bytes or os.PathLike object, not int"),
    (bytearray(b"out.mv5"), TypeError, "expected str, bytes or os.PathLike object, not bytearray"),
    (["out.mv5"], TypeError, "expected str, bytes or os.PathLike object, not list"),
    ("out\0.mv5", ValueError, "embedded null byte"),
    (b"out\0.mv5", ValueError, "embedded null byte"),
    (pathlib.Path("out\0.mv5"), ValueError, "embedded null byte"),
]

CALLS = {
    "encode_file input": lambda p, s, k: marvesk5.encode_file(p, "out.mv5", s, k),
    "encode_file output": lambda p, s, k: marvesk5.encode_file("logbook.txt", p, s, k),
    "decode_file output": lambda p, s, k: marvesk5.decode_file("coded.mv5", p, s, k),
    "Settings.read": lambda p, s, k: marvesk5.Settings.read(p),
    "Keys.read": lambda p, s, k: marvesk5.Keys.read(p),
    "inspect_file": lambda p, s, k: marvesk5.inspect_file(p),
    "check_file": lambda p, s, k: marvesk5.check_file(p, s, k),
    "find_settings_file": lambda p, s, k: marvesk5.find_settings_file(p),
}


@pytest.mark.parametrize("name", CALLS.keys())
@pytest.mark.parametrize("path, kind, message", BAD_PATHS,
                         ids=["None", "int", "bytearray", "list", "NUL", "NUL bytes", "NUL Path"])
def test_a_path_of_another_type_or_with_a_nul_is_refused_and_nothing_is_made(
        folder, name, path, kind, message):
    if path is None and name == "Settings.read":
        pytest.skip("None reads the configuration of the current folder")
    settings, keys = marvesk5.Settings(), marvesk5.Keys([3, 5, 7])
    marvesk5.encode_file("logbook.txt", "coded.mv5", settings, keys)
    before = sorted(os.listdir("."))
    with pytest.raises(kind) as caught:
        CALLS[name](path, settings, keys)
    assert str(caught.value) == message
    assert not isinstance(caught.value, marvesk5.Error)
    assert sorted(os.listdir(".")) == before


def test_settings_read_of_none_is_the_configuration_here(folder):
    assert marvesk5.Settings.read().path == "CONFIG.MV5"
    assert marvesk5.Settings.read(None).path == "CONFIG.MV5"


@pytest.mark.parametrize("form", [
    bytes, bytearray, memoryview, lambda b: memoryview(b"##" + b + b"##")[2:-2],
    lambda b: array.array("B", b),
], ids=["bytes", "bytearray", "memoryview", "memoryview slice", "array"])
def test_every_bytes_like_form_codes_as_bytes_do(form):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([11, 22, 33, 44])
    plain = b"Fog over the reef.\r\nBeacon dark.\r\n"
    coded = marvesk5.encode(plain, settings, keys)
    assert marvesk5.encode(form(plain), settings, keys) == coded
    assert marvesk5.decode(form(coded), settings, keys) == plain
    assert type(marvesk5.decode(form(coded), settings, keys)) is bytes
    header = marvesk5.read_header(form(coded))
    assert (header.present, header.hash_count) == (True, keys.hash_count())


@pytest.mark.parametrize("data, message", [
    (None, "data must be str or a bytes-like object, not NoneType"),
    (12, "data must be str or a bytes-like object, not int"),
    ([b"A\r\n"], "data must be str or a bytes-like object, not list"),
], ids=["None", "int", "list"])
@pytest.mark.parametrize("call", [marvesk5.encode, marvesk5.decode], ids=["encode", "decode"])
def test_data_of_another_type_is_a_type_error(call, data, message):
    with pytest.raises(TypeError) as caught:
        call(data, marvesk5.Settings(), marvesk5.Keys([1, 2, 3]))
    assert str(caught.value) == message


def test_read_header_reads_bytes_like_data_never_a_file_named_after_it(folder):
    coded = marvesk5.encode(b"X\r\n", marvesk5.Settings(), marvesk5.Keys([4, 5, 6]))
    # A file named as the bytearray's repr would have been read before.
    (folder / repr(bytearray(coded))).write_bytes(b"")
    assert marvesk5.read_header(bytearray(coded)).present
    with pytest.raises(TypeError) as caught:
        marvesk5.read_header(None)
    assert str(caught.value) == "expected str, bytes or os.PathLike object, not NoneType"


def test_settings_take_their_values_as_keywords():
    settings = marvesk5.Settings(kind=3, header=False, reshuffle=2)
    assert repr(settings) == (
        "marvesk5.Settings(kind=3, key_file=True, transpose=True, low_code=32, high_code=126, "
        "header=False, hash_check=True, reshuffle=2, echo_in=False, echo_out=False)")
    coded = marvesk5.encode(b"NO HEADER\r\n", settings, marvesk5.Keys([8, 9, 10]))
    assert not marvesk5.read_header(coded).present
    with pytest.raises(TypeError):
        marvesk5.Settings(3)


@pytest.mark.parametrize("eol, message", [
    ("cr", "eol must be 'crlf' or 'lf', not 'cr'"),
    ("LF", "eol must be 'crlf' or 'lf', not 'LF'"),
])
def test_an_unknown_line_end_is_a_value_error(eol, message):
    with pytest.raises(ValueError) as caught:
        marvesk5.decode(b"", marvesk5.Settings(), marvesk5.Keys([1, 2, 3]), eol=eol)
    assert str(caught.value) == message


def test_the_settings_are_explained_in_the_words_of_the_setup_tool():
    texts = marvesk5.setting_texts()
    assert [t.line for t in texts] == list(range(1, 11))
    assert texts[0] == marvesk5.SettingText(
        1, "KIND", False, "The generator that makes the keystream: 1, 2 or 3.")
    settings = marvesk5.Settings(kind=2)
    assert marvesk5.setting_meaning(settings, 1) == "generator kind 2 makes the keystream"
    assert marvesk5.setting_meaning(settings, 11) == ""


@pytest.mark.parametrize("name, quoted", [
    ("a\tb.txt", "'a?b.txt'"),
    (b"plain.txt", "'plain.txt'"),
    (pathlib.Path("sub/x.mv5"), "'sub/x.mv5'"),
])
def test_names_are_quoted_as_the_messages_quote_them(name, quoted):
    assert marvesk5.quoted_name(name) == quoted


def test_the_temporary_output_of_a_run_is_known_by_its_name(folder):
    seen = []

    def look(done, total):
        seen.extend(n for n in os.listdir(".") if n not in {
            "CONFIG.MV5", "keys.txt", "logbook.txt"})

    marvesk5.encode_file("logbook.txt", "out.mv5", marvesk5.Settings(),
                         marvesk5.Keys([3, 5, 7]), progress=look, threads=1)
    assert seen and all(marvesk5.is_temporary_output_name(n) for n in seen)
    assert not marvesk5.is_temporary_output_name("out.mv5")
