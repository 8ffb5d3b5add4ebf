# What a run finds beside its output: the lines encoding loses (warnings, or a refusal when
# strict), a decoding's doubts, the LF line end, and check_file and inspect_file of coded files.
import os
import warnings

import pytest

import marvesk5

L = marvesk5.LossKind

LOSSES = [
    ("caf\u00e9\r\n", [(L.OUTSIDE_RANGE, 1, 1,
                        '1 line has characters outside codes 32 to 126, which come back as "?" '
                        '(line 1)')]),
    ("A   \r\n", [(L.TRAILING_BLANKS, 1, 1, "1 line lost its trailing blanks (line 1)")]),
    ("x" * 81 + "\r\n", [(L.LONG, 1, 1, "1 line longer than 80 characters was cut (line 1)")]),
    ("A\nB\n", [(L.LONE_LF, 2, 1,
                 "2 lines end with a lone LF and come back with CR LF (first: line 1)")]),
    ("A\rB\r\n", [(L.LONE_CR, 1, 1,
                   "1 line ends with a lone CR and comes back with CR LF (line 1)")]),
    ("A", [(L.NO_LINE_END, 1, 1,
            "the last line (line 1) has no line end and comes back with CR LF")]),
    ("A\r\n\x1aB\r\n", [(L.CTRL_Z, 1, 2, "the input ended at a Ctrl-Z at the start of line 2; "
                                         "nothing after it was encoded")]),
    ("\tA\r\nB\t\r\n\tC  \r\n", [
        (L.TRAILING_BLANKS, 1, 3, "1 line lost its trailing blanks (line 3)"),
        (L.OUTSIDE_RANGE, 3, 1, '3 lines have characters outside codes 32 to 126, which come '
                                'back as "?" (first: line 1)')]),
]
LOSS_IDS = ["outside the range", "trailing blanks", "long", "lone LF", "lone CR", "no line end",
            "Ctrl-Z", "two kinds"]


def found_warnings(caught, category):
    return [w.message for w in caught if w.category is category]


@pytest.mark.parametrize("plain, expected", LOSSES, ids=LOSS_IDS)
def test_encoding_warns_of_each_kind_of_line_it_will_not_give_back(plain, expected):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([3, 5, 7, 9])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        coded = marvesk5.encode(plain, settings, keys)
    got = found_warnings(caught, marvesk5.LossWarning)
    assert [(w.kind, w.lines, w.first_line, str(w)) for w in got] == expected
    assert all(w.filename == __file__ for w in caught if w.category is marvesk5.LossWarning)

    seen = []
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert marvesk5.encode(plain, settings, keys, losses=seen.append) == coded
    assert seen == [marvesk5.Loss(*case) for case in expected]


@pytest.mark.parametrize("plain, expected", LOSSES, ids=LOSS_IDS)
def test_strict_encoding_refuses_what_it_would_lose_and_leaves_the_output(folder, plain, expected):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([3, 5, 7, 9])
    (folder / "plain.txt").write_bytes(plain.encode())
    (folder / "out.mv5").write_bytes(b"kept")
    seen = []
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(marvesk5.Error) as caught:
            marvesk5.encode_file("plain.txt", "out.mv5", settings, keys, strict=True, force=True,
                                 losses=seen.append)
        assert caught.value.code is marvesk5.Code.PLAIN_LOSS
        assert str(caught.value) == \
            "the input 'plain.txt' has lines that will not come back as they are"
        with pytest.raises(marvesk5.Error) as caught:
            marvesk5.encode(plain, settings, keys, strict=True)
        assert str(caught.value) == "the input text has lines that will not come back as they are"
    assert seen == [marvesk5.Loss(*case) for case in expected]
    assert (folder / "out.mv5").read_bytes() == b"kept"


def test_a_text_that_loses_nothing_passes_strict_without_a_warning():
    settings, keys = marvesk5.Settings(), marvesk5.Keys([3, 5, 7, 9])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        coded = marvesk5.encode("Clear text.\r\n", settings, keys, strict=True)
    assert marvesk5.decode(coded, settings, keys, strict=True) == "Clear text.\r\n"


def test_decoding_with_lf_gives_a_unix_text_back():
    settings, keys = marvesk5.Settings(), marvesk5.Keys([3, 5, 7, 9])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", marvesk5.LossWarning)
        coded = marvesk5.encode("First.\nSecond.\n", settings, keys)
    assert marvesk5.decode(coded, settings, keys, eol="lf") == "First.\nSecond.\n"
    assert marvesk5.decode(coded, settings, keys) == "First.\r\nSecond.\r\n"


LF_LOSSES = [
    ("A\nB\n", []),
    ("A\r\nB\n", [(L.CR_LF, 1, 1, "1 line ends with CR LF and comes back with LF alone (line 1)")]),
    ("A\rB\n", [(L.LONE_CR, 1, 1, "1 line ends with a lone CR and comes back with LF (line 1)")]),
    ("A\nB", [(L.NO_LINE_END, 1, 2,
                "the last line (line 2) has no line end and comes back with LF")]),
]


@pytest.mark.parametrize("plain, expected", LF_LOSSES, ids=["LF", "CR LF", "lone CR", "no end"])
def test_encoding_a_unix_text_with_lf_loses_only_its_other_line_ends(folder, plain, expected):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([3, 5, 7, 9])
    seen = []
    coded = marvesk5.encode(plain, settings, keys, eol="lf", losses=seen.append)
    assert seen == [marvesk5.Loss(*case) for case in expected]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", marvesk5.LossWarning)
        assert coded == marvesk5.encode(plain, settings, keys)
    (folder / "unix.txt").write_bytes(plain.encode())
    if expected:
        with pytest.raises(marvesk5.Error) as caught:
            marvesk5.encode_file("unix.txt", "unix.mv5", settings, keys, eol="lf", strict=True)
        assert caught.value.code is marvesk5.Code.PLAIN_LOSS
    else:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            marvesk5.encode_file("unix.txt", "unix.mv5", settings, keys, eol="lf", strict=True)
        assert marvesk5.decode((folder / "unix.mv5").read_bytes(), settings, keys,
                               eol="lf") == plain.encode()


@pytest.fixture
def coded(folder):
    """The example text coded, and copies of it damaged, of another kind and empty."""
    settings, keys = marvesk5.Settings.read("CONFIG.MV5"), marvesk5.Keys.read("keys.txt")
    marvesk5.encode_file("logbook.txt", "ok.mv5", settings, keys)
    lines = (folder / "ok.mv5").read_bytes().split(b"\r\n")
    split = lines[:3] + [lines[3][:40], lines[3][40:]] + lines[4:]
    (folder / "split.mv5").write_bytes(b"\r\n".join(split))
    (folder / "other.mv5").write_bytes(b"\r\n".join([b" $OTHER"] + lines[1:]))
    (folder / "empty.mv5").write_bytes(b"")
    return settings, keys


def no_hash_check():
    settings = marvesk5.Settings.read("CONFIG.MV5")
    settings.hash_check = False
    return settings


D = marvesk5.Code


@pytest.mark.parametrize("name, settings, keys, code, line, message", [
    ("split.mv5", None, None, D.DAMAGED, 5,
     "the input text looks damaged: line 5: empty line, read as a count of 0"),
    ("ok.mv5", no_hash_check, [1, 2, 3], D.NOISE, 0,
     "the decoded text looks like noise: wrong keys, key order or settings?"),
], ids=["damaged", "noise"])
def test_a_doubtful_decoding_warns_or_is_refused_when_strict(
        coded, name, settings, keys, code, line, message):
    settings = settings() if settings else coded[0]
    keys = marvesk5.Keys(keys) if keys else coded[1]
    data = open(name, "rb").read()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        marvesk5.decode(data, settings, keys)
    got = found_warnings(caught, marvesk5.DoubtWarning)
    assert [(w.code, w.line, str(w)) for w in got] == [(code, line, message)]

    seen = []
    marvesk5.decode(data, settings, keys, doubts=seen.append)
    assert [(type(e), e.code, e.line, str(e)) for e in seen] == [
        (marvesk5.Error, code, line, message)]

    with pytest.raises(marvesk5.Error) as refused:
        marvesk5.decode_file(name, "plain.txt", settings, keys, strict=True)
    assert (refused.value.code, refused.value.line) == (code, line)
    assert str(refused.value) == message.replace("the input text", f"'{name}'")
    assert not os.path.exists("plain.txt")


V = marvesk5.Verdict


@pytest.mark.parametrize("name, settings, keys, verdict, text", [
    ("ok.mv5", None, None, V.OK, "ok"),
    ("ok.mv5", None, [1, 2, 3], V.WRONG_KEYS, "wrong keys: its hash count is 890, the keys give 6"),
    ("other.mv5", None, None, V.OTHER_KIND, "not a coded file of this kind"),
    ("split.mv5", None, None, V.DAMAGED, "damaged: line 5: empty line, read as a count of 0"),
    ("empty.mv5", None, None, V.DAMAGED, "damaged: the file is empty"),
    ("ok.mv5", no_hash_check, [1, 2, 3], V.NOISE,
     "noise: decoded text looks like noise: wrong keys, key order or settings?"),
], ids=["ok", "wrong keys", "other kind", "damaged", "empty", "noise"])
def test_check_file_gives_the_verdict_of_the_command_line(coded, name, settings, keys, verdict,
                                                           text):
    settings = settings() if settings else coded[0]
    keys = marvesk5.Keys(keys) if keys else coded[1]
    found = marvesk5.check_file(name, settings, keys)
    assert (found.verdict, found.text) == (verdict, text)
    assert isinstance(found.inspection, marvesk5.Inspection)


def test_inspect_file_looks_at_the_structure_without_keys(coded):
    ok = marvesk5.inspect_file("ok.mv5")
    assert (ok.header, ok.version, ok.version_ok, ok.hash_read, ok.hash_count) == (
        True, "$MARVESK5 V6.2 APR-86", True, True, 890)
    assert (ok.lines, ok.coded_lines, ok.longest_count, ok.problems, ok.damaged) == (
        389, 388, 80, (), False)
    split = marvesk5.inspect_file("split.mv5")
    assert split.problems == (marvesk5.LineProblem(5, "empty line, read as a count of 0", True),)
    assert (split.problem_count, split.damaged) == (1, True)
    assert split.summary == (
        "'split.mv5': header \"$MARVESK5 V6.2 APR-86\" (this version), hash count 890; 389 coded "
        "lines, longest count 80; 1 problem, first at line 5: empty line, read as a count of 0")
    assert split.json.startswith('{"file":"split.mv5","header":true,')


def test_a_text_that_turns_to_noise_is_named_at_its_line(folder):
    settings, keys = marvesk5.Settings(), marvesk5.Keys.read("keys.txt")
    plain = (folder / "logbook.txt").read_bytes()
    # A second part coded under other keys: the decoded text turns to noise where it begins.
    coded = marvesk5.encode(plain, settings, keys) + marvesk5.encode(
        plain, marvesk5.Settings(header=False), marvesk5.Keys([3, 5, 7, 9]))
    message = "the text turns to noise at line 390 (a line lost, added or changed before it?)"
    found = marvesk5.check_text(coded, settings, keys)
    assert (found.verdict, found.noise_from_line, found.text) == (
        marvesk5.Verdict.DAMAGED, 390, "damaged: " + message)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        marvesk5.decode(coded, settings, keys)
    assert [(w.code, w.line, str(w)) for w in found_warnings(caught, marvesk5.DoubtWarning)] == [
        (marvesk5.Code.TURNS_TO_NOISE, 390, message)]
    with pytest.raises(marvesk5.Error) as refused:
        marvesk5.decode(coded, settings, keys, strict=True)
    assert (refused.value.code, refused.value.line, str(refused.value)) == (
        marvesk5.Code.TURNS_TO_NOISE, 390, message)


@pytest.mark.parametrize("lose, mark, needed, marked", [
    (None, None, False, None),
    (20, None, True, "~~~~ marvesk5 repair: 1 line(s) lost here ~~~~"),
    (20, "--- %N gone ---", True, "--- 1 gone ---"),
], ids=["whole", "a line lost", "a mark of the caller's"])
def test_repair_puts_the_decoder_back_in_step_where_a_line_was_lost(folder, lose, mark, needed,
                                                                    marked):
    settings, keys = marvesk5.Settings.read("CONFIG.MV5"), marvesk5.Keys.read("keys.txt")
    marvesk5.encode_file("logbook.txt", "ok.mv5", settings, keys)
    lines = (folder / "ok.mv5").read_bytes().split(b"\r\n")
    if lose is not None:
        del lines[lose]
    (folder / "in.mv5").write_bytes(b"\r\n".join(lines))
    repaired = marvesk5.repair_file("in.mv5", "back.txt", settings, keys, mark=mark)
    plain = (folder / "logbook.txt").read_bytes().split(b"\r\n")
    back = (folder / "back.txt").read_bytes().split(b"\r\n")
    assert (repaired.needed, repaired.complete, repaired.damaged_lines) == (needed, True, ())
    if not needed:
        assert (repaired.places, back) == ((), plain)
        return
    (place,) = repaired.places
    assert (place.coded_line, place.text_line, place.mended, place.lines_lost, place.found) == (
        21, 20, True, 1, "one line of 59 characters lost after coded line 20")
    # The line lost is marked, and every other line is the text's.
    assert back[19] == marked.encode()
    assert back[:19] + back[20:] == plain[:19] + plain[20:]
    assert repaired.report.startswith("coded line 21: the text turns to noise; one line of 59 "
                                      "characters lost after coded line 20; marked at text line "
                                      "20;")


@pytest.mark.parametrize("harm, found, lines_lost", [
    ("two lost", "two lines lost there whose draws add up alike (116 characters together, each of "
     "two or more)", 2),
    ("swapped", "two lines swapped at coded lines 22 and 23", 0),
], ids=["two lines lost together", "two lines swapped"])
def test_repair_mends_two_lines_lost_together_and_two_swapped(folder, harm, found, lines_lost):
    settings, keys = marvesk5.Settings.read("CONFIG.MV5"), marvesk5.Keys.read("keys.txt")
    marvesk5.encode_file("logbook.txt", "ok.mv5", settings, keys)
    lines = (folder / "ok.mv5").read_bytes().split(b"\r\n")
    plain = (folder / "logbook.txt").read_bytes().split(b"\r\n")
    if harm == "two lost":
        # Coded lines 21 and 22 (of 59 and 57 characters), text lines 20 and 21.
        del lines[20:22]
        want = plain[:19] + [b"~~~~ marvesk5 repair: 2 line(s) lost here ~~~~"] + plain[21:]
    else:
        lines[21], lines[22] = lines[22], lines[21]
        want = plain
    (folder / "in.mv5").write_bytes(b"\r\n".join(lines))
    repaired = marvesk5.repair_file("in.mv5", "back.txt", settings, keys)
    assert (repaired.needed, repaired.complete) == (True, True)
    (place,) = repaired.places
    assert (place.mended, place.lines_lost, place.found, place.explanations) == (
        True, lines_lost, found, (found,))
    assert (folder / "back.txt").read_bytes().split(b"\r\n") == want
