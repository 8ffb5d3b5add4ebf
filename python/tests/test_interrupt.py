# Ctrl-C during a long run: the run stops, the output is left as it was, and KeyboardInterrupt
# comes back, never marvesk5.Error.
import os
import signal
import threading
import time

import pytest

import marvesk5

INPUTS = {"CONFIG.MV5", "keys.txt", "logbook.txt", "big.txt", "big.mv5"}


@pytest.fixture(autouse=True)
def ctrl_c_raises():
    """Ctrl-C raises KeyboardInterrupt here, as at a terminal, even where the tests were started
    with SIGINT ignored (a job a shell put in the background), which Python then leaves as is."""
    before = signal.getsignal(signal.SIGINT)
    signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, before)


@pytest.fixture(scope="module")
def big(tmp_path_factory):
    """A plain text of some 100 MiB of lines of changing length, and its coded file."""
    folder = tmp_path_factory.mktemp("big")
    lines = b"".join(b"LINE %d OF THE LOGBOOK, WIND FROM THE WEST AT FORCE %d%s\r\n"
                     % (i, i % 9, b"." * (i % 17)) for i in range(20000))
    with open(folder / "big.txt", "wb") as f:
        for _ in range(80):
            f.write(lines)
    settings, keys = marvesk5.Settings(), marvesk5.Keys([31, 41, 59, 26, 53])
    marvesk5.encode_file(folder / "big.txt", folder / "big.mv5", settings, keys)
    return folder


@pytest.fixture
def here(big, folder):
    for name in ("big.txt", "big.mv5"):
        os.link(big / name, folder / name)
    return folder


def interrupt_once(condition):
    """Send this process SIGINT once condition() holds, from a thread of its own."""
    def watch():
        while not condition():
            time.sleep(0.001)
        os.kill(os.getpid(), signal.SIGINT)

    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    return thread


def output_begun():
    return bool(set(os.listdir(".")) - INPUTS)


RUNS = {
    "encode_file": lambda s, k, t: marvesk5.encode_file("big.txt", "out.mv5", s, k, threads=t),
    "decode_file": lambda s, k, t: marvesk5.decode_file("big.mv5", "out.txt", s, k, threads=t),
    "encode_file, progress told": lambda s, k, t: marvesk5.encode_file(
        "big.txt", "out.mv5", s, k, threads=t, progress=lambda done, total: None),
}


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("run", RUNS.values(), ids=RUNS.keys())
def test_ctrl_c_stops_a_file_run_and_leaves_no_output(here, run, threads):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([31, 41, 59, 26, 53])
    sender = interrupt_once(output_begun)
    with pytest.raises(KeyboardInterrupt):
        try:
            run(settings, keys, threads)
        except marvesk5.Error:
            pytest.fail("Ctrl-C came back as marvesk5.Error")
    sender.join()
    # Had the run gone on to its end, the output would be in place.
    assert set(os.listdir(".")) == INPUTS


IN_PLACE = {
    "encode": lambda s, k, text: marvesk5.encode(text, s, k),
    "check_file": lambda s, k, text: marvesk5.check_file("big.mv5", s, k),
    "inspect_file": lambda s, k, text: marvesk5.inspect_file("big.mv5"),
}


@pytest.mark.parametrize("run", IN_PLACE.values(), ids=IN_PLACE.keys())
def test_ctrl_c_during_a_run_without_output_file_is_keyboard_interrupt(here, run):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([31, 41, 59, 26, 53])
    text = (here / "big.txt").read_bytes()
    # Run after run until Ctrl-C comes: a fast run may end before it does.
    deadline = time.monotonic() + 60
    timer = threading.Timer(0.05, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            try:
                while time.monotonic() < deadline:
                    run(settings, keys, text)
            except marvesk5.Error:
                pytest.fail("Ctrl-C came back as marvesk5.Error")
    finally:
        timer.cancel()
        timer.join()


def test_a_handler_of_another_signal_that_raises_stops_the_run(here):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([31, 41, 59, 26, 53])

    class Hangup(Exception):
        pass

    def hangup(signum, frame):
        raise Hangup()

    before = signal.signal(signal.SIGHUP, hangup)
    try:
        def watch():
            while not output_begun():
                time.sleep(0.001)
            os.kill(os.getpid(), signal.SIGHUP)

        sender = threading.Thread(target=watch, daemon=True)
        sender.start()
        with pytest.raises(Hangup):
            marvesk5.encode_file("big.txt", "out.mv5", settings, keys)
        sender.join()
    finally:
        signal.signal(signal.SIGHUP, before)
    assert set(os.listdir(".")) == INPUTS


def test_ctrl_c_stops_a_repair_before_it_writes(here):
    settings, keys = marvesk5.Settings(), marvesk5.Keys([31, 41, 59, 26, 53])
    timer = threading.Timer(0.05, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            marvesk5.repair_file("big.mv5", "out.txt", settings, keys)
    finally:
        timer.cancel()
        timer.join()
    # A repair writes its output once it has been through the whole file.
    assert set(os.listdir(".")) == INPUTS
