#!/usr/bin/env bash
# What the watch beside the records costs one thread: the line tap, the plain loss counter, the
# coded inspection with its range check and the noise watch along the decoded text. The same
# benchmark build runs each command with and without them (MV5_BENCH_NO_OBSERVERS, read only by
# a build configured with -DMV5_BENCH=ON), so that the code's placement is the same on both sides.
#
#   bench/observers.sh                  64 MiB, kind 1, 7 pairs each way
#   SIZE_MIB=16 KIND=3 PAIRS=9 bench/observers.sh
#   CALLGRIND=1 bench/observers.sh      also the instructions a character on 4 MiB, both ways
#
# Environment: SIZE_MIB, KIND, PAIRS, MV5_BIN (a benchmark build of marvesk5, with mv5_make_text
# beside it; by default built in build-bench), CPU (the processor to pin to; default 5), WORK
# (scratch folder; default a new one in /dev/shm). Times are bench/pairs.py's pairs, A with the
# observers and B without, so A/B is the observers' cost.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
size_mib="${SIZE_MIB:-64}"
kind="${KIND:-1}"
pairs="${PAIRS:-7}"
cpu="${CPU:-5}"
if [ -z "${MV5_BIN:-}" ]; then
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DMV5_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$root/build-bench" -j4 --target marvesk5 mv5_make_text >/dev/null
  MV5_BIN="$root/build-bench/marvesk5"
fi
MV5_BIN="$(cd "$(dirname "$MV5_BIN")" && pwd)/$(basename "$MV5_BIN")"
make_text="$(dirname "$MV5_BIN")/mv5_make_text"
if [ -z "${WORK:-}" ]; then
  WORK="$(mktemp -d /dev/shm/mv5-observers.XXXXXX)"
  trap 'rm -rf "$WORK"' EXIT
fi
cd "$WORK"
export HOME="$WORK" XDG_CONFIG_HOME="$WORK/.config"
unset MARVESK5_CONFIG

# compare.sh's settings and keys.
printf '%10s\n' 1234567891 987654321 555555555 2000000001 31415926 27182818 1618033988 141421356 \
  > keys.txt
cat > CONFIG.MV5 <<CFG
$kind KIND: generator kind (1, 2 or 3)
Y KEYFIL: N = keys typed at the keyboard, else read from a key file
Y TRANSP: Y = exchange the positions of each line
 32 LOCODE: lowest character code of the range
126 HICODE: highest character code of the range
Y HEADER: Y = the coded file begins with a header line
Y HASHCK: Y = the header carries the hash count of the keys
  7 NSHUF: reshuffle the positions every NSHUF lines
N ECHOIN: Y = show each line as read
N ECHOUT: Y = show each line as written
CFG
"$make_text" $((size_mib * 1024 * 1024)) > plain.txt
common=(--threads 1 -k "$WORK/keys.txt" -c "$WORK/CONFIG.MV5" -f -q)
"$MV5_BIN" encode "${common[@]}" -o coded.mv5 plain.txt

for dir in encode decode; do
  in="$WORK/plain.txt" out="$WORK/out.mv5"
  [ "$dir" = decode ] && in="$WORK/coded.mv5" out="$WORK/out.txt"
  cmd="$MV5_BIN $dir ${common[*]} -o $out $in"
  echo "== $dir, kind $kind, $size_mib MiB, one thread: A with the observers, B without"
  python3 "$here/pairs.py" -n "$pairs" --pin "$cpu" --vs "env MV5_BENCH_NO_OBSERVERS=1 $cmd" -- $cmd
done

if [ -n "${CALLGRIND:-}" ]; then
  "$make_text" 4194304 > small.txt
  # "A character" as docs/performance.md counts it: a byte of the plain text.
  chars=$(stat -c %s small.txt)
  "$MV5_BIN" encode "${common[@]}" -o small.mv5 small.txt
  for dir in encode decode; do
    in=small.txt
    [ "$dir" = decode ] && in=small.mv5
    for with in observers none; do
      env_=()
      [ "$with" = none ] && env_=(MV5_BENCH_NO_OBSERVERS=1)
      ir=$(env "${env_[@]}" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        "$MV5_BIN" "$dir" "${common[@]}" -o out.small "$in" 2>&1 | awk '/refs:/ {print $NF}' |
        tr -d ,)
      echo "$dir, $with: $ir instructions, $(echo "scale=1; $ir / $chars" | bc) a character"
    done
  done
fi
