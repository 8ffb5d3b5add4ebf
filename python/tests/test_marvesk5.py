import errno
import os
import random
import subprocess

import pytest

import marvesk5
from conftest import BINARY


def program(folder, *args):
    return subprocess.run([str(BINARY), *args], cwd=folder, capture_output=True)


def test_round_trips_with_the_command_line(folder):
    assert program(folder, "encode", "-k", "keys.txt", "-o", "cli.mv5", "logbook.txt").returncode == 0
    settings = marvesk5.Settings.read(str(folder / "CONFIG.MV5"))
    keys = marvesk5.Keys.read(str(folder / "keys.txt"))
    plain = (folder / "logbook.txt").read_bytes()
    coded = (folder / "cli.mv5").read_bytes()

    assert marvesk5.encode(plain, settings, keys) == coded
    assert marvesk5.decode(coded, settings, keys) == plain
    marvesk5.decode_file(folder / "cli.mv5", folder / "back.txt", settings, keys)
    assert (folder / "back.txt").read_bytes() == plain

    marvesk5.encode_file(folder / "logbook.txt", folder / "lib.mv5", settings, keys)
    assert program(folder, "decode", "-k", "keys.txt", "-o", "cli.txt", "lib.mv5").returncode == 0
    assert (folder / "cli.txt").read_bytes() == plain

    header = marvesk5.read_header(str(folder / "cli.mv5"))
    assert (header.present, header.version, header.hash_count) == (
        True, "$MARVESK5 V6.2 APR-86", keys.hash_count())
    header.check(settings, keys)


def test_text_in_gives_text_out():
    settings, keys = marvesk5.Settings(), marvesk5.Keys([11, 22, 33, 44])
    coded = marvesk5.encode("Fog over the reef.\r\nBeacon dark.\r\n", settings, keys)
    assert isinstance(coded, str) and coded.startswith(" $MARVESK5 V6.2 APR-86")
    assert marvesk5.decode(coded, settings, keys) == "Fog over the reef.\r\nBeacon dark.\r\n"


@pytest.mark.parametrize(
    "call, kind, code",
    [
        (lambda f, s, k: marvesk5.Settings.read(str(f / "none.MV5")), marvesk5.SettingsError, 10),
        (lambda f, s, k: marvesk5.Keys([1, 2]).check(), marvesk5.KeysError, 23),
        (lambda f, s, k: marvesk5.Keys([7] * 1000), marvesk5.KeysError, 22),
        (lambda f, s, k: marvesk5.encode_file(f / "logbook.txt", f / "keys.txt", s, k),
         marvesk5.FileError, 34),
        (lambda f, s, k: marvesk5.encode_file(f / "logbook.txt", f / "logbook.txt", s, k, force=True),
         marvesk5.FileError, 31),
        (lambda f, s, k: marvesk5.decode(b"", s, k), marvesk5.HeaderError, 40),
        (lambda f, s, k: marvesk5.decode(marvesk5.encode(b"X\r\n", s, k), s, marvesk5.Keys([1, 2, 3])),
         marvesk5.HeaderError, 43),
    ],
)
def test_errors_carry_their_kind_and_code(folder, call, kind, code):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([5, 6, 7, 8])
    with pytest.raises(kind) as caught:
        call(folder, settings, keys)
    assert isinstance(caught.value, marvesk5.Error)
    assert caught.value.code == code


def test_error_details_name_the_line_and_the_system_error(folder):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([5, 6, 7, 8])
    with pytest.raises(marvesk5.SettingsError) as caught:
        marvesk5.Settings.read(str(folder / "none.MV5"))
    assert (caught.value.detail_kind, caught.value.detail) == (1, errno.ENOENT)

    coded = marvesk5.encode(b"ONE\r\nTWO\r\n", settings, keys)
    damaged = coded.split(b"\r\n")[0] + b"\r\n999XYZ\r\n"
    with pytest.raises(marvesk5.RecordError) as caught:
        marvesk5.decode(damaged, settings, keys)
    e = caught.value
    assert (e.code, e.line, e.detail_kind, e.detail) == (52, 2, 2, 1277)
    assert str(e) == "the input text line 2: a coded line's count is above 512"

    bad = marvesk5.Settings()
    bad.reshuffle = 0
    with pytest.raises(marvesk5.SettingsError) as caught:
        bad.check()
    assert caught.value.problems == [(8, "NSHUF IS 0; THE RESHUFFLE INTERVAL MUST BE 1 OR MORE")]

    (folder / "out.mv5").write_bytes(b"kept")
    with pytest.raises(marvesk5.HeaderError):
        marvesk5.decode_file(folder / "logbook.txt", folder / "out.mv5", settings, keys, force=True)
    assert (folder / "out.mv5").read_bytes() == b"kept"


def test_a_large_file_in_threads_matches_the_program(folder):
    rng = random.Random(5)
    lines = ["".join(chr(rng.randrange(32, 127)) for _ in range(rng.randrange(0, 81)))
             for _ in range(120000)]
    lines = [line.rstrip(" ") for line in lines]  # a plain line is written without trailing blanks
    (folder / "big.txt").write_bytes(("\r\n".join(lines) + "\r\n").encode())
    assert (folder / "big.txt").stat().st_size > 4 << 20
    settings = marvesk5.Settings.read(str(folder / "CONFIG.MV5"))
    keys = marvesk5.Keys.read(str(folder / "keys.txt"))
    seen = []
    marvesk5.encode_file(folder / "big.txt", folder / "lib.mv5", settings, keys, threads=4,
                         progress=lambda done, total: seen.append((done, total)))
    assert seen[0] == (0, (folder / "big.txt").stat().st_size)
    assert seen[-1][0] == seen[-1][1]
    r = program(folder, "encode", "--threads=1", "-k", "keys.txt", "-o", "cli.mv5", "big.txt")
    assert r.returncode == 0
    assert (folder / "lib.mv5").read_bytes() == (folder / "cli.mv5").read_bytes()
    marvesk5.decode_file(folder / "lib.mv5", folder / "back.txt", settings, keys, threads=4)
    assert (folder / "back.txt").read_bytes() == (folder / "big.txt").read_bytes()
