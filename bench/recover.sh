#!/usr/bin/env bash
# Times marvesk5 recover on a 1 MB coded file: the settings alone, and the settings with the
# order of 8 and of 16 shuffled keys; each on one thread, on two cores, and on every core.
#
#   bench/recover.sh                 3 rounds, the median of each
#   ROUNDS=5 MV5_BIN=build/marvesk5 bench/recover.sh
#
# The text is the bundled example, repeated to 1 MB; the settings are the usual ones with
# transposition (the harder search) and NSHUF 7.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
rounds="${ROUNDS:-3}"
if [ -z "${MV5_BIN:-}" ]; then
  bash "$root/.ci/install-deps" build
  cmake -S "$root" -B "$root/build-recover" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$root/build-recover" -j"$(nproc)" --target marvesk5 >/dev/null
  MV5_BIN="$root/build-recover/marvesk5"
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/mv5-recover.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/examples/CONFIG.MV5" lost.cfg
while [ "$(stat -c %s plain.txt 2>/dev/null || echo 0)" -lt 1048576 ]; do
  cat "$root/examples/logbook.txt" >> plain.txt
done
keys() {  # n seed: n keys, and the same keys shuffled
  awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); for (i = 0; i < n; i++)
    printf "%10d\r\n", int(rand() * 2000000000) + 100000 }' > "keys$1.txt"
  awk -v seed="$2" 'BEGIN { srand(seed) } { print rand() "\t" $0 }' "keys$1.txt" | sort |
    cut -f2- > "shuffled$1.txt"
}
keys 8 8
keys 16 16
for n in 8 16; do
  "$MV5_BIN" encode -q -k "keys$n.txt" -c lost.cfg -o "coded$n.mv5" plain.txt
done

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
time_it() {  # label, command...
  local label=$1 t
  shift
  for ((r = 0; r < rounds; r++)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "$label: failed" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
  done | median | { read -r t; printf '%-44s %8.2f s\n' "$label" "$t"; }
}
cores=$(nproc)
echo "1 MB coded file ($(stat -c %s coded8.mv5) bytes), $cores cores, median of $rounds"
for what in settings "8 keys" "16 keys"; do
  case $what in
    settings) args=(-k keys8.txt coded8.mv5) ;;
    "8 keys") args=(-k shuffled8.txt --key-order coded8.mv5) ;;
    "16 keys") args=(-k shuffled16.txt --key-order coded16.mv5) ;;
  esac
  time_it "$what, one thread" "$MV5_BIN" recover -q --threads 1 "${args[@]}"
  if [ "$cores" -ge 2 ]; then
    time_it "$what, two cores" taskset -c 0,1 "$MV5_BIN" recover -q --threads 2 "${args[@]}"
  fi
  time_it "$what, every core ($cores)" "$MV5_BIN" recover -q "${args[@]}"
done
