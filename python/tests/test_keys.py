# Keys made in Python: each key checked, any sequence of ints taken, and nothing that shows them.
import array
import warnings

import pytest

import marvesk5


@pytest.mark.parametrize("keys", [
    [5, -6, 0, 2147483647, -2147483648],
    (5, -6, 0, 2147483647, -2147483648),
    array.array("l", [5, -6, 0, 2147483647, -2147483648]),
    (k for k in [5, -6, 0, 2147483647, -2147483648]),
], ids=["list", "tuple", "array", "generator"])
def test_any_sequence_of_ints_in_32_bits_is_taken_in_order(keys):
    bank = marvesk5.Keys(keys)
    assert len(bank) == 5
    assert list(bank) == [5, -6, 0, 2147483647, -2147483648]


def test_keys_of_a_range_code_as_those_of_its_list():
    plain = b"SAME KEYS, SAME TEXT\r\n"
    settings = marvesk5.Settings()
    assert marvesk5.encode(plain, settings, marvesk5.Keys(range(1, 9))) == marvesk5.encode(
        plain, settings, marvesk5.Keys([1, 2, 3, 4, 5, 6, 7, 8]))


@pytest.mark.parametrize("keys, kind, message", [
    ([1, 2, 2**31], ValueError, "key 3 is outside -2147483648 to 2147483647"),
    ([-2**31 - 1, 1, 2], ValueError, "key 1 is outside -2147483648 to 2147483647"),
    ([1, 2, 3, 2**64], ValueError, "key 4 is outside -2147483648 to 2147483647"),
    ([1, "2", 3], TypeError, "key 2 is a str, not an int"),
    ([1.0, 2, 3], TypeError, "key 1 is a float, not an int"),
    ([1, 2, True], TypeError, "key 3 is a bool, not an int"),
    ([1, 2, None], TypeError, "key 3 is a NoneType, not an int"),
    (None, TypeError, "keys must be a sequence of ints, not NoneType"),
    (1234, TypeError, "keys must be a sequence of ints, not int"),
    ("1234", TypeError, "keys must be a sequence of ints, not str"),
    ([1, 2], marvesk5.KeysError,
     "keys: ONLY 2 KEYS FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE"),
    ([], marvesk5.KeysError,
     "keys: ONLY 0 KEYS FOUND: AT LEAST 3 ARE NEEDED TO ENCODE OR DECODE"),
    ([7] * 1000, marvesk5.KeysError,
     "keys: TOO MANY KEYS: THE KEY BANK HOLDS AT MOST 999; USE A SHORTER KEY LIST"),
], ids=["above", "below", "far above", "str", "float", "bool", "None", "no sequence", "int",
        "str of digits", "two", "none", "a thousand"])
def test_a_bad_key_or_count_is_refused_naming_it(keys, kind, message):
    with pytest.raises(kind) as caught:
        marvesk5.Keys(keys)
    assert str(caught.value) == message
    if kind is marvesk5.KeysError:
        assert isinstance(caught.value, ValueError)


def test_the_bounds_of_the_count_are_taken():
    assert len(marvesk5.Keys([1, 2, 3])) == 3
    assert len(marvesk5.Keys([7] * 999)) == 999


def test_no_repr_or_message_shows_a_key(folder):
    secret = [1234567891, 987654321, 555555555, 2000000001]
    bank = marvesk5.Keys(secret)
    assert repr(bank) == "<marvesk5.Keys: 4 keys>"
    assert str(bank) == "<marvesk5.Keys: 4 keys>"
    assert repr(marvesk5.Keys.read("keys.txt")) == "<marvesk5.Keys: 8 keys from 'keys.txt'>"
    with pytest.raises(ValueError) as caught:
        marvesk5.Keys(secret + [2**40])
    assert not any(str(k) in str(caught.value) for k in secret + [2**40])


def test_reading_keys_with_settings_warns_of_each_doubtful_line(folder):
    (folder / "lint.txt").write_bytes(
        b"         7\r\n    8\r\n\r\n         7\r\n        12\r\n")
    K = marvesk5.KeyWarningKind
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        keys = marvesk5.Keys.read("lint.txt", marvesk5.Settings())
    found = [(w.message.kind, w.message.line, str(w.message)) for w in caught
             if w.category is marvesk5.KeyFileWarning]
    assert found == [
        (K.MISALIGNED, 2, 'line 2: "    8" is read as 800000: blanks count as zeros, so a key '
                          "must stand right-aligned in columns 1 to 10"),
        (K.BLANK, 3, "line 3: a blank line is read as a key of 0"),
        (K.RESET, 3, "line 3: this key is replaced by a fixed value: RANDJ3 resets its seed "
                     "(below 1) when it is first drawn"),
        (K.REPEAT, 4, "line 4: the same key as line 1"),
    ]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert list(keys) == list(marvesk5.Keys.read("lint.txt")) == [7, 800000, 0, 7, 12]
