# The calls on bytes held in memory give what the calls on files give, with the names the caller
# gives in their sentences; and the calls around the settings: their warnings, their text, the
# files written and the settings found again.
import os
import stat
import warnings

import pytest

import marvesk5
from conftest import EXAMPLES


@pytest.fixture
def files(folder):
    """The example configuration and keys, read from their files, and the text coded."""
    settings, keys = marvesk5.Settings.read("CONFIG.MV5"), marvesk5.Keys.read("keys.txt")
    marvesk5.encode_file("logbook.txt", "logbook.mv5", settings, keys)
    return settings, keys


@pytest.mark.parametrize("form", [bytes, bytearray, memoryview, lambda b: b.decode()],
                         ids=["bytes", "bytearray", "memoryview", "str"])
def test_settings_keys_inspection_and_check_of_bytes_equal_those_of_files(files, form):
    settings, keys = files
    in_memory = marvesk5.Settings.from_bytes(form(open("CONFIG.MV5", "rb").read()))
    assert repr(in_memory) == repr(settings)
    bank = marvesk5.Keys.from_bytes(form(open("keys.txt", "rb").read()))
    assert list(bank) == list(keys)
    coded = open("logbook.mv5", "rb").read()
    assert marvesk5.inspect_text(form(coded), name="logbook.mv5") == marvesk5.inspect_file(
        "logbook.mv5")
    assert marvesk5.check_text(form(coded), in_memory, bank, name="logbook.mv5") == \
        marvesk5.check_file("logbook.mv5", settings, keys)


@pytest.mark.parametrize("call, name, kind, message", [
    (lambda name: marvesk5.Settings.from_bytes(b"X\r\n", name=name), None, marvesk5.SettingsError,
     "configuration line 1: a number field holds something other than a number, or a number "
     "too large"),
    (lambda name: marvesk5.Settings.from_bytes(b"X\r\n", name=name), "mine.MV5",
     marvesk5.SettingsError,
     "configuration 'mine.MV5' line 1: a number field holds something other than a number, or "
     "a number too large"),
    (lambda name: marvesk5.Keys.from_bytes(b"abc\r\n", name=name), None, marvesk5.KeysError,
     "keys line 1: a number field holds something other than a number, or a number too large"),
    (lambda name: marvesk5.decode(b"", marvesk5.Settings(), marvesk5.Keys([1, 2, 3]), name=name),
     "e.mv5", marvesk5.HeaderError,
     "the input 'e.mv5' is empty: a coded file begins with its header line"),
    (lambda name: marvesk5.decode(b"", marvesk5.Settings(), marvesk5.Keys([1, 2, 3]), name=name),
     None, marvesk5.HeaderError,
     "the input text is empty: a coded file begins with its header line"),
], ids=["settings", "named settings", "keys", "named text", "text"])
def test_a_text_held_in_memory_is_named_as_the_caller_names_it(call, name, kind, message):
    with pytest.raises(kind) as caught:
        call(name)
    assert str(caught.value) == message
    assert not isinstance(caught.value, OSError)


def test_check_text_and_inspect_text_name_an_unnamed_text_as_the_reports_do(files):
    settings, keys = files
    coded = open("logbook.mv5", "rb").read()
    assert marvesk5.inspect_text(coded).summary.startswith("'-': header ")
    assert marvesk5.check_text(coded, settings, marvesk5.Keys([1, 2, 3])).text == \
        "wrong keys: its hash count is 890, the keys give 6"


def test_a_kind_that_folds_is_warned_of_and_acts_as_another(folder):
    folded = marvesk5.Settings(kind=9)
    assert folded.acting_kind() == 1
    assert folded.warnings() == [(1, "generator kind 9 is not 1, 2 or 3: it acts as kind 1")]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        folded.check()
        marvesk5.Settings(kind=3).check()
    assert [(w.category, w.message.line, str(w.message)) for w in caught] == [
        (marvesk5.SettingsWarning, 1, "generator kind 9 is not 1, 2 or 3: it acts as kind 1")]


def test_settings_and_keys_written_read_back_the_same(folder):
    settings = marvesk5.Settings(kind=2, reshuffle=5, header=False)
    settings.write("new.MV5")
    assert open("new.MV5", newline="").read() == settings.text()
    assert repr(marvesk5.Settings.read("new.MV5")) == repr(settings)
    keys = marvesk5.Keys([-5, 0, 123456])
    keys.write("new-keys.txt")
    assert stat.S_IMODE(os.stat("new-keys.txt").st_mode) == 0o600
    assert list(marvesk5.Keys.read("new-keys.txt")) == [-5, 0, 123456]
    with pytest.raises(FileExistsError) as caught:
        keys.write("new-keys.txt")
    assert str(caught.value) == "'new-keys.txt' exists"
    marvesk5.Keys([1, 2, 3]).write("new-keys.txt", force=True)
    assert list(marvesk5.Keys.read("new-keys.txt")) == [1, 2, 3]


def test_the_settings_of_coded_files_are_found_again(files):
    settings, keys = files
    coded = open("logbook.mv5", "rb").read()
    for found in (marvesk5.recover([coded], keys), marvesk5.recover_files(["logbook.mv5"], keys)):
        assert found.found
        best = found.candidates[0]
        assert best.reshuffle_low <= settings.reshuffle <= best.reshuffle_high
        assert (best.settings.kind, best.settings.transpose, best.settings.low_code,
                best.settings.high_code) == (1, True, 32, 126)
        assert found.text == "settings found: " + best.text
    with pytest.raises(TypeError) as caught:
        marvesk5.recover_files("logbook.mv5", keys)
    assert str(caught.value) == "paths must be a sequence of paths, not one path"


def test_an_exception_in_the_progress_of_a_search_comes_back_as_itself(files):
    settings, keys = files
    coded = open("logbook.mv5", "rb").read()

    def fault(done, total):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        marvesk5.recover([coded], keys, key_order=True, progress=fault)


@pytest.mark.parametrize("plain, too_few, text", [
    (b"Plain words of a letter.\r\n", True,
     "ok, but too few characters to tell noise from text (24 of the 442 needed)"),
    ((EXAMPLES / "logbook.txt").read_bytes(), False, "ok"),
], ids=["short", "long enough"])
def test_a_check_says_when_a_text_is_too_short_to_tell(plain, too_few, text):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([3, 5, 7, 9])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", marvesk5.LossWarning)
        coded = marvesk5.encode(plain, settings, keys)
    found = marvesk5.check_text(coded, settings, keys)
    assert (found.verdict, found.too_few_to_tell, found.text) == (marvesk5.Verdict.OK, too_few, text)


def test_a_configuration_written_new_takes_the_permissions_given(folder):
    before = os.umask(0o022)
    try:
        marvesk5.Settings().write("private.MV5", permissions=0o600)
        marvesk5.Settings().write("shared.MV5")
    finally:
        os.umask(before)
    assert stat.S_IMODE(os.stat("private.MV5").st_mode) == 0o600
    assert stat.S_IMODE(os.stat("shared.MV5").st_mode) == 0o644
