# The module's exception says the library's own sentence, which the command line prints too.
import shutil
import subprocess
import warnings

import pytest

import marvesk5
from conftest import BINARY, ROOT

KIND1 = ROOT / "tests" / "data" / "known_answer" / "kind1"


@pytest.fixture
def here(tmp_path, monkeypatch):
    for name in ("CONFIG.MV5", "keys.txt"):
        shutil.copy(KIND1 / name, tmp_path / name)
    (tmp_path / "other.txt").write_bytes(b"         4\r\n         5\r\n         6\r\n")
    monkeypatch.chdir(tmp_path)
    return tmp_path


def program_says(folder, *args):
    run = subprocess.run([str(BINARY), *args], cwd=folder, capture_output=True)
    return run.stderr.decode().splitlines()


@pytest.mark.parametrize(
    "input, key_file, sentence",
    [
        ("plain.txt", "keys.txt",
         "the input 'plain.txt' is not a coded file of this kind: its version is "
         "'EXT                  ', not '$MARVESK5 V6.2 APR-86'"),
        ("coded.mv5", "other.txt",
         "the keys do not match the input 'coded.mv5': its hash count is 6, the keys give 15"),
        ("damaged.mv5", "keys.txt",
         "the input 'damaged.mv5' line 2: a coded line's count is above 512"),
        ("none.mv5", "keys.txt", "cannot open the input 'none.mv5': No such file or directory"),
    ],
)
def test_a_failure_is_the_same_sentence_on_the_command_line(here, input, key_file, sentence):
    settings = marvesk5.Settings.read("CONFIG.MV5")
    coded = marvesk5.encode(b"ONE\r\nTWO\r\n", settings, marvesk5.Keys.read("keys.txt"))
    (here / "coded.mv5").write_bytes(coded)
    (here / "plain.txt").write_bytes(b"TEXT\r\n")
    (here / "damaged.mv5").write_bytes(coded.split(b"\r\n")[0] + b"\r\n999XYZ\r\n")

    with pytest.raises(marvesk5.Error) as caught:
        marvesk5.decode_file(input, "out.txt", settings, marvesk5.Keys.read(key_file), force=True)
    assert str(caught.value) == sentence
    said = program_says(here, "decode", "-f", "-c", "CONFIG.MV5", "-k", key_file, "-o", "out.txt",
                        input)
    assert said[0] == "marvesk5: error: " + sentence


def test_a_warning_is_the_same_sentence_on_the_command_line(here):
    (here / "long.txt").write_bytes(b"SHORT\r\n" + b"L" * 100 + b"\r\n")
    sentence = "1 line longer than 80 characters was cut (line 2)"
    settings = marvesk5.Settings.read("CONFIG.MV5")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        marvesk5.encode_file("long.txt", "long.mv5", settings, marvesk5.Keys.read("keys.txt"))
    assert [str(w.message) for w in caught if w.category is marvesk5.LossWarning] == [sentence]
    said = program_says(here, "encode", "-f", "-c", "CONFIG.MV5", "-k", "keys.txt", "-o",
                        "long.mv5", "long.txt")
    assert said == ["marvesk5: warning: " + sentence]
