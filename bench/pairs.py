#!/usr/bin/env python3
"""Times two commands in turn, A B A B ..., and prints the ratio A/B pair by pair.

    bench/pairs.py [-n PAIRS] [--pin CPU] --vs 'COMMAND B' -- COMMAND A ...

Each run's processor time (user + system) is the kernel's accounting of the finished child
(wait4); its wall time is a monotonic clock read around it. Taking the ratio within each pair
keeps it meaningful while the machine's speed drifts; the median of the pairs is the figure to
quote, min and max show how noisy the machine was. One run of each goes first, not counted.
"""

import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(argv, cpu):
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(
            argv,
            stdin=subprocess.DEVNULL,
            stdout=null,
            stderr=null,
            preexec_fn=(lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None else None,
        )
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"pairs.py: {shlex.join(argv)} exited with status {code}")
    return wall, usage.ru_utime + usage.ru_stime


def spread(values):
    return f"{statistics.median(values):.3f} (min {min(values):.3f}, max {max(values):.3f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-n", type=int, default=7, help="pairs (default 7)")
    parser.add_argument("--pin", type=int, help="the processor both commands run on")
    parser.add_argument("--vs", required=True, help="command B, split as a shell splits words")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="command A, after --")
    args = parser.parse_args()
    a = args.command[1:] if args.command[:1] == ["--"] else args.command
    b = shlex.split(args.vs)
    if not a:
        parser.error("no command A")
    run(a, args.pin)
    run(b, args.pin)
    times = {"A": [], "B": []}
    for _ in range(args.n):
        for name, argv in (("A", a), ("B", b)):
            times[name].append(run(argv, args.pin))
    for name in ("A", "B"):
        print(f"{name} cpu s {spread([cpu for _, cpu in times[name]])}")
    for index, label in ((1, "cpu"), (0, "wall")):
        ratios = [x[index] / y[index] for x, y in zip(times["A"], times["B"])]
        print(f"A/B {label} {spread(ratios)}")


if __name__ == "__main__":
    main()
