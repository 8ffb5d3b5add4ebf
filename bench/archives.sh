#!/usr/bin/env bash
# Many files in one run: 10,000 files of 1 to 8 KiB and 100 files of 1 to 8 MiB, encoded by one
# `marvesk5 encode -r`, by a shell loop of one marvesk5 run a file, and by ccrypt over the same
# files (a round trip each, since ccrypt works in place: encrypt all, then decrypt all, against
# marvesk5 encoding all, then decoding all).
#
#   bench/archives.sh                     the files in a new folder of /dev/shm, 3 rounds
#   SMALL=2000 LARGE=20 ROUNDS=1 bench/archives.sh
#
# Environment: SMALL, LARGE (the numbers of files), ROUNDS, WORK (scratch folder), MV5_BIN (a
# built marvesk5; by default one is built in build-compare), JOBS (-j of the one run; default the
# cores). Times and peak memory come from /usr/bin/time -v; each round runs every command once,
# in turn, so that a machine that changes speed affects them alike. The figure is the median.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
small="${SMALL:-10000}"
large="${LARGE:-100}"
rounds="${ROUNDS:-3}"
jobs="${JOBS:-$(nproc)}"

need=()
command -v ccrypt >/dev/null || need+=(ccrypt)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}" </dev/null
fi

build="$root/build-compare"
if [ -z "${MV5_BIN:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMV5_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target marvesk5 mv5_make_text >/dev/null
  MV5_BIN="$build/marvesk5"
fi
make_text="$(dirname "$MV5_BIN")/mv5_make_text"

if [ -z "${WORK:-}" ]; then
  base=/dev/shm
  [ -d "$base" ] && [ -w "$base" ] || base="${TMPDIR:-/tmp}"
  WORK="$(mktemp -d "$base/mv5-archives.XXXXXX")"
  trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK"
cd "$WORK"

# ---- Inputs: one large text cut into files of deterministic sizes ------------------------------
"$make_text" $((9 * 1024 * 1024)) > source.txt
cut_files() {  # folder count min max
  local dir=$1 count=$2 min=$3 max=$4 i size
  mkdir -p "$dir"
  for ((i = 0; i < count; i++)); do
    size=$((min + (i * 2654435761 % (max - min + 1))))
    head -c "$size" source.txt > "$dir/$(printf 'f%05d.txt' "$i")"
  done
}
mkdir -p tree
cut_files tree/letters "$small" 1024 8192
cut_files tree/logs "$large" $((1024 * 1024)) $((8 * 1024 * 1024))
printf '%10s\n' 1234567891 987654321 555555555 2000000001 31415926 27182818 > keys.txt
cat > CONFIG.MV5 <<'CFG'
1 KIND
Y KEYFIL
Y TRANSP
 32 LOCODE
126 HICODE
Y HEADER
Y HASHCK
  7 NSHUF
N ECHOIN
N ECHOUT
CFG
echo "archives-passphrase-for-timing-only" > pass.txt
find tree -type f -name '*.txt' | sort > list.txt
echo "$(wc -l < list.txt) files, $(du -sh tree | cut -f1)"

m="$MV5_BIN"
clean() { find tree -name '*.mv5' -delete; }
one_run() { "$m" encode -q -f --no-sync -j "$jobs" -k keys.txt -r tree; }
loop_run() { while read -r f; do "$m" encode -q -f --no-sync -k keys.txt "$f"; done < list.txt; }
mv5_trip() { one_run && "$m" decode -q -f --no-sync -j "$jobs" -k keys.txt -r tree && clean; }
ccrypt_trip() { ccrypt -e -f -q -k pass.txt -r tree && ccrypt -d -f -q -k pass.txt -r tree; }

declare -A wall peak
timed() {  # name function
  local out
  clean
  out=$( { /usr/bin/time -v bash -c "$(declare -f clean one_run loop_run mv5_trip ccrypt_trip); \
m='$m'; jobs=$jobs; $2" >/dev/null; } 2>&1)
  wall[$1]+="$(awk -F': ' '/Elapsed/ { n = split($2, t, ":"); s = 0;
                 for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' <<<"$out") "
  peak[$1]+="$(awk -F': ' '/Maximum resident/ { print $2 }' <<<"$out") "
}
for ((r = 0; r < rounds; r++)); do
  timed one one_run
  timed loop loop_run
  timed mv5trip mv5_trip
  timed ccrypt ccrypt_trip
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
for k in one loop mv5trip ccrypt; do
  printf '%-8s %8.2f s  peak %7d KiB\n' "$k" "$(median <<<"${wall[$k]}")" "$(median <<<"${peak[$k]}")"
done
awk -v a="$(median <<<"${wall[loop]}")" -v b="$(median <<<"${wall[one]}")" \
  'BEGIN { printf "one run: %.1f x the shell loop (goal at least 8)\n", a / b }'
awk -v a="$(median <<<"${wall[ccrypt]}")" -v b="$(median <<<"${wall[mv5trip]}")" \
  'BEGIN { printf "round trip: %.1f x ccrypt (goal at least 5)\n", a / b }'
