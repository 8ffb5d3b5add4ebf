#!/usr/bin/env python3
"""Write the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Seeds come from examples/, tests/data/ and hand-made lines. The coded files of the decode seeds are
made by the built program (its batch front end), so run this after a build:

    python3 fuzz/seeds.py build/marvesk5

Files named regress-* are inputs that once made a target fail; this script never touches them.
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def read(*parts):
    with open(os.path.join(ROOT, *parts), "rb") as f:
        return f.read()


def put(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "seed-" + name), "wb") as f:
        f.write(data)


def clear_seeds():
    for target in os.listdir(CORPUS):
        d = os.path.join(CORPUS, target)
        for name in os.listdir(d):
            if name.startswith("seed-"):
                os.remove(os.path.join(d, name))


LOGBOOK = read("examples", "logbook.txt")
EXAMPLE_CONFIG = read("examples", "CONFIG.MV5")
EXAMPLE_KEYS = read("examples", "keys.txt")
KNOWN = os.path.join("tests", "data", "known_answer")


def first_lines(data, n):
    return b"\r\n".join(data.split(b"\r\n")[:n]) + b"\r\n"


def records():
    # The first byte picks the read buffer of the line reader (1..64 bytes).
    lines = {
        "config-int": b"1 KIND: generator kind (1, 2 or 3)",
        "config-char": b"Y KEYFIL: N = keys typed at the keyboard",
        "config-wide": b" 32 LOCODE: lowest character code",
        "key": b"1234567891",
        "key-short": b"  31415926 trailing words",
        "key-negative": b"    -12345",
        "key-overflow": b"9999999999",
        "header": EXAMPLE_CODED_HEADER,
        "coded": b" 27:^:QI9}W.\"dmC$joH*rZXkioiSW",
        "coded-zero": b"  0",
        "coded-512": b"512" + b"x" * 512,
        "coded-short": b" 40abc",
        "sign-alone": b"  -",
        "sign-digit": b"0-5",
        "comma": b" ,5 ,",
        "tabs": b"\t\t7\tx",
        "plain-long": LOGBOOK[:200].replace(b"\r\n", b" "),
        "crlf-mix": b"a\r\nb\nc\rd\n\re\r\r\nf",
        "ctrlz-start": b"abc\r\n\x1arest",
        "ctrlz-inside": b"ab\x1acd\r\n",
        "no-line-end": b"last line",
        "binary": bytes(range(256)),
    }
    for i, (name, line) in enumerate(sorted(lines.items())):
        put("records", name, bytes([i * 7 % 256]) + line + (b"" if name in ("no-line-end", "binary", "crlf-mix") else b"\r\n"))


def lines():
    # Two bytes pick the read buffer and the sizes of the reads; the rest are the file's bytes.
    texts = {
        "crlf": b"a\r\nbb\r\n\r\nccc\r\n",
        "lone-ends": b"a\nb\rc\n\rd\r\r\ne",
        "cr-at-edges": b"x" * 15 + b"\r" + b"\n" * 3 + b"y\r",
        "ctrlz-start": b"abc\r\n\x1arest\r\n",
        "ctrlz-after-cr": b"abc\r\x1a\r\n",
        "ctrlz-inside": b"ab\x1acd\r\n\x1a",
        "no-line-end": b"one\r\ntwo",
        "long-line": b"q" * 5000 + b"\r\nafter\r",
        "console-crlf": b"typed\r\nline\r\r\nlast\r",
        "empty-lines": b"\n\n\r\r\n\r\n\n",
        "logbook": LOGBOOK[:600],
    }
    for i, (name, data) in enumerate(sorted(texts.items())):
        put("lines", name, bytes([i * 11 % 256, i * 37 % 256]) + data)


def ranges():
    # Four bytes pick the number of cuts, the read size and where the cuts fall.
    texts = {
        "crlf": b"".join(b"line %d\r\n" % i for i in range(40)),
        "mixed-ends": b"a\nbb\rccc\r\n\r\rdddd\n\n" * 6 + b"tail",
        "cr-last": b"one\r\ntwo\r",
        "ctrlz-start": b"abc\r\n" * 8 + b"\x1arest\r\n",
        "ctrlz-inside": b"ab\x1acd\r\n" * 8,
        "long-line": b"q" * 5000 + b"\r\n" + b"after\r\n" * 4,
        "logbook": LOGBOOK[:900],
    }
    for i, (name, data) in enumerate(sorted(texts.items())):
        put("ranges", name, bytes([3 + i, 1 + i * 5, i * 37 % 256, i * 91 % 256]) + data)


def config_line(value, text=b"remark"):
    return value + b" " + text + b"\r\n"


def config_file(kind=b"1", keyfil=b"Y", transp=b"Y", lo=b" 32", hi=b"126", header=b"Y",
                hashck=b"Y", nshuf=b"  7", echoin=b"N", echoout=b"N", sep=b"\r\n"):
    vals = [kind, keyfil, transp, lo, hi, header, hashck, nshuf, echoin, echoout]
    return b"".join(v + b" setting" + sep for v in vals)


def config():
    put("config", "example", EXAMPLE_CONFIG)
    for k in ("kind1", "kind2", "kind3"):
        put("config", "known-" + k, read(KNOWN, k, "CONFIG.MV5"))
    variants = {
        "lf-only": config_file(sep=b"\n"),
        "cr-only": config_file(sep=b"\r"),
        "nine-lines": b"".join(config_file().split(b"\r\n")[:9]) ,
        "range-holds-lf": config_file(lo=b"  0", hi=b"255"),
        "range-holds-cr": config_file(lo=b" 11", hi=b" 13"),
        "range-low-stretch": config_file(lo=b"  0", hi=b"  9"),
        "range-between": config_file(lo=b" 11", hi=b" 12"),
        "range-empty": config_file(lo=b"100", hi=b" 99"),
        "range-above": config_file(lo=b" 14", hi=b"256"),
        "range-below": config_file(lo=b" -1", hi=b"126"),
        "nshuf-zero": config_file(nshuf=b"  0"),
        "nshuf-negative": config_file(nshuf=b"-99"),
        "kind-letter": config_file(kind=b"X"),
        "kind-nine": config_file(kind=b"9"),
        "lowercase-flags": config_file(transp=b"y", header=b"y", hashck=b"n", echoin=b"y"),
        "echo-both": config_file(echoin=b"Y", echoout=b"Y"),
        "sign-alone": config_file(lo=b"  -"),
        "blank-fields": config_file(kind=b" ", lo=b"   ", hi=b"   ", nshuf=b"   "),
        "ctrlz-line-5": b"".join(config_file().split(b"\r\n")[:4]) + b"\r\n\x1a",
        "long-remarks": config_file().replace(b" setting", b" " + b"r" * 100),
    }
    for name, data in variants.items():
        put("config", name, data)


def keyfile():
    put("keyfile", "example", EXAMPLE_KEYS)
    for k in ("kind1", "kind2", "kind3"):
        put("keyfile", "known-" + k, read(KNOWN, k, "keys.txt"))
    put("keyfile", "999-keys", b"".join(b"%10d\r\n" % (i + 1) for i in range(999)))
    put("keyfile", "1000-keys", b"".join(b"%10d\r\n" % (i + 1) for i in range(1000)))
    put("keyfile", "1000-empty-lines", b"\n" * 1000)
    variants = {
        "negative": b"   -123456\r\n-2147483648\r\n    -99999\r\n",
        "overflow": b"2147483647\r\n2147483648\r\n",
        "left-aligned": b"12345\r\n678\r\n",
        "letters": b"1234567891\r\n  12a45\r\n",
        "comma": b"    12,345\r\n1,\r\n",
        "tabs": b"\t\t\t1234\r\n",
        "sign-alone": b"         -\r\n",
        "lf-only": b"1\n2\n3\n4\n",
        "no-line-end": b"1\r\n2\r\n3",
        "ctrlz": b"1\r\n2\r\n\x1a3\r\n",
        "zeros": b"0\r\n0\r\n0\r\n",
        "empty": b"",
        "long-line": b"1" + b" " * 5000 + b"\r\n",
        "blank-line": b"          \r\n",
        "plus": b"   +123456\r\n+\r\n",
    }
    for name, data in variants.items():
        put("keyfile", name, data)


def encode(program, config_bytes, keys_bytes, plain):
    with tempfile.TemporaryDirectory() as d:
        for name, data in (("CONFIG.MV5", config_bytes), ("keys.txt", keys_bytes), ("in.txt", plain)):
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        subprocess.run([program, "encode", "-q", "-k", "keys.txt", "-c", "CONFIG.MV5", "-o", "out.mv5",
                        "in.txt"], cwd=d, check=True)
        with open(os.path.join(d, "out.mv5"), "rb") as f:
            return f.read()


def decode_pick(header, kind, transp):
    # The first byte of a decode input: bit 0 off = header, kind 1 + (bits 1-2) % 3, bit 3 off = TRANSP.
    return (0 if header else 1) | ((kind - 1) << 1) | (0 if transp else 8)


def decode(program):
    plain = first_lines(LOGBOOK, 12)
    for header in (True, False):
        for kind in (1, 2, 3):
            for transp in (True, False):
                cfg = config_file(kind=str(kind).encode(), transp=b"Y" if transp else b"N",
                                  header=b"Y" if header else b"N")
                coded = encode(program, cfg, EXAMPLE_KEYS, plain)
                name = "k%d-%s-%s" % (kind, "header" if header else "plain", "swap" if transp else "noswap")
                put("decode", name, bytes([decode_pick(header, kind, transp)]) + coded)
    base = encode(program, config_file(), EXAMPLE_KEYS, plain)
    pick = bytes([decode_pick(True, 1, True)])
    lines = base.split(b"\r\n")
    damaged = {
        "other-version": base.replace(b"V6.2", b"V6.3", 1),
        "other-hash": base.replace(b"HASHED=890", b"HASHED=891", 1),
        "header-only": lines[0] + b"\r\n",
        "ends-in-count": b"\r\n".join(lines[:3]) + b"\r\n 1",
        "count-513": lines[0] + b"\r\n513" + b"a" * 513 + b"\r\n",
        "count-negative": lines[0] + b"\r\n -5abc\r\n",
        "count-letters": lines[0] + b"\r\n 1xabc\r\n",
        "count-beyond-line": lines[0] + b"\r\n 80abc\r\n",
        "count-comma": lines[0] + b"\r\n5,abcde\r\n",
        "lf-only": base.replace(b"\r\n", b"\n"),
        "ctrlz": b"\r\n".join(lines[:4]) + b"\r\n\x1a" + b"\r\n".join(lines[4:]),
        "out-of-range-chars": lines[0] + b"\r\n  5\x01\x7f\xff\x00\x09\r\n",
    }
    for name, data in damaged.items():
        put("decode", name, pick + data)
    for k in ("kind1", "kind2", "kind3"):
        # Known-answer files under the fixed keys do not match: a refusal at the header.
        put("decode", "known-" + k, pick + read(KNOWN, k, "coded.mv5"))


def roundtrip_prefix(kind, flags, stretch, lo, hi, nshuf, keys):
    return bytes([kind, flags, stretch, lo, hi]) + struct.pack(">H", nshuf) + bytes([len(keys) - 3]) + \
        b"".join(struct.pack(">i", k) for k in keys)


def roundtrip():
    keys = [1234567891, 987654321, 555555555, 2000000001]
    texts = {
        "logbook": first_lines(LOGBOOK, 10),
        "all-bytes": bytes(range(256)),
        "nul": b"a\x00b\x00\r\n\x00\r\n",
        "long-line": b"x" * 200 + b"\r\n",
        "trailing-blanks": b"words   \r\n     \r\n",
        "crlf-mix": b"a\r\nb\nc\rd\n\re",
        "ctrlz": b"one\r\n\x1atwo\r\n",
        "equal-length": b"abcdefgh\r\n" * 12,
        "tab": b"col\tumn\r\n",
    }
    # (kind, flags, stretch, lo, hi, nshuf): stretch 0 = 0..9, 1 = 11..12, 2/3 = 14..255, 4 = 32..126.
    setups = [
        (1, 7, 4, 0, 94, 99 + 7),     # the example: 32..126, header and hash, every 7th record
        (2, 1, 4, 0, 94, 99 + 1),
        (3, 0, 2, 18, 223, 99 - 3),   # 32..255, NSHUF -3
        (9, 6, 0, 0, 9, 99 + 999),    # 0..9, kind folded
        (0, 3, 1, 0, 1, 99 + 2),      # 11..12
        (1, 7, 3, 0, 241, 99 + 1),    # 14..255
        (2, 5, 3, 200, 3, 99 + 4),    # 214..217: the question mark far below the range
    ]
    for t, (tname, text) in enumerate(sorted(texts.items())):
        for s in (t % len(setups), (t + 3) % len(setups)):
            kind, flags, stretch, lo, hi, nshuf = setups[s]
            ks = keys if s % 2 == 0 else keys + [0, -1, 2147483647]
            put("roundtrip", "%s-setup%d" % (tname, s),
                roundtrip_prefix(kind, flags, stretch, lo, hi, nshuf, ks) + text)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: seeds.py PATH_TO_MARVESK5")
    program = os.path.abspath(sys.argv[1])
    global EXAMPLE_CODED_HEADER
    EXAMPLE_CODED_HEADER = encode(program, EXAMPLE_CONFIG, EXAMPLE_KEYS, b"x\r\n").split(b"\r\n")[0]
    os.makedirs(CORPUS, exist_ok=True)
    clear_seeds()
    records()
    lines()
    ranges()
    config()
    keyfile()
    decode(program)
    roundtrip()
    total = sum(len(os.listdir(os.path.join(CORPUS, t))) for t in os.listdir(CORPUS))
    print("%d corpus files" % total)


if __name__ == "__main__":
    main()
