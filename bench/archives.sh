#!/usr/bin/env bash
# Many files in one run: 10,000 files of 1 to 8 KiB and 100 files of 1 to 8 MiB (some 450 MiB).
# Each round times, one after the other (so that a machine that changes speed affects them alike):
#
#   one        one `marvesk5 encode -r --no-sync` over the tree, the outputs beside the inputs
#   loop       a shell loop of one `marvesk5 encode --no-sync` run a file, over a sample of the
#              files (every k-th of the sorted list, so that small and large keep their mix),
#              its time scaled by files/sample: the whole loop takes minutes a round
#   trip       a round trip: one encode -r, then one decode -r -f (back over the plain files),
#              both --no-sync
#   trip-sync  the same with the syncs (the default: each file and its folder synced): on a
#              memory file system (the default folder, /dev/shm) a sync costs nothing, so give
#              WORK a folder on a disk to see what they cost
#   ccrypt     ccrypt -e -r then ccrypt -d -r over the same tree: it works in place, so a round
#              trip is what compares; it syncs nothing
#
# Printed: each median wall time and the peak memory of its largest process, then the one run
# against the shell loop (goal at least 8) and the round trip against ccrypt (goal at least 5).
#
#   bench/archives.sh                           3 rounds, a sample of 500 files for the loop
#   SMALL=2000 LARGE=20 ROUNDS=1 bench/archives.sh
#   WORK=/var/tmp/mv5-arch bench/archives.sh    on a disk (the folder is made and kept)
#   bench/archives.sh > archives.log 2>&1 &     in the background, with its log
#
# Environment: SMALL, LARGE (the numbers of files), ROUNDS, SAMPLE (files of the timed loop; 0:
# every file), WORK (scratch folder), MV5_BIN (a built marvesk5; by default one is built in
# build-compare), JOBS (-j of the one run; default the cores). Times and peak memory come from
# /usr/bin/time -v. A whole run takes three to four minutes on 15 cores.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
small="${SMALL:-10000}"
large="${LARGE:-100}"
rounds="${ROUNDS:-3}"
sample="${SAMPLE:-500}"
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
  cmake --build "$build" -j"${BUILD_JOBS:-6}" --target marvesk5 mv5_make_text >/dev/null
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
count=$(wc -l < list.txt)
step=1
if [ "$sample" -gt 0 ] && [ "$count" -gt "$sample" ]; then step=$(((count + sample - 1) / sample)); fi
awk -v k="$step" '(NR - 1) % k == 0' list.txt > sample.txt
sampled=$(wc -l < sample.txt)
echo "$count files, $(du -sh tree | cut -f1), in $(stat -f -c %T "$WORK"); the loop on $sampled of them"

m="$MV5_BIN"
clean() { find tree -name '*.mv5' -delete; }
one_run() { "$m" encode -q -f --no-sync -j "$jobs" -k keys.txt -r tree; }
loop_run() { while read -r f; do "$m" encode -q -f --no-sync -k keys.txt "$f"; done < sample.txt; }
mv5_trip() { one_run && "$m" decode -q -f --no-sync -j "$jobs" -k keys.txt -r tree && clean; }
mv5_trip_sync() {
  "$m" encode -q -f -j "$jobs" -k keys.txt -r tree && "$m" decode -q -f -j "$jobs" -k keys.txt -r tree &&
    clean
}
ccrypt_trip() { ccrypt -e -f -q -k pass.txt -r tree && ccrypt -d -f -q -k pass.txt -r tree; }

declare -A wall peak
timed() {  # name function
  local out
  clean
  out=$( { /usr/bin/time -v bash -c "$(declare -f clean one_run loop_run mv5_trip mv5_trip_sync \
ccrypt_trip); m='$m'; jobs=$jobs; $2" >/dev/null; } 2>&1)
  wall[$1]+="$(awk -F': ' '/Elapsed/ { n = split($2, t, ":"); s = 0;
                 for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' <<<"$out") "
  peak[$1]+="$(awk -F': ' '/Maximum resident/ { print $2 }' <<<"$out") "
}
for ((r = 0; r < rounds; r++)); do
  timed one one_run
  timed loop loop_run
  timed trip mv5_trip
  timed trip-sync mv5_trip_sync
  timed ccrypt ccrypt_trip
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
loop_whole=$(awk -v t="$(median <<<"${wall[loop]}")" -v n="$count" -v s="$sampled" \
  'BEGIN { printf "%.2f", t * n / s }')
for k in one loop trip trip-sync ccrypt; do
  printf '%-10s %8.2f s  peak %7d KiB' "$k" "$(median <<<"${wall[$k]}")" "$(median <<<"${peak[$k]}")"
  [ "$k" = loop ] && printf '   (%d files; all %d: %.2f s)' "$sampled" "$count" "$loop_whole"
  echo
done
awk -v a="$loop_whole" -v b="$(median <<<"${wall[one]}")" \
  'BEGIN { printf "one run: %.1f x the shell loop (goal at least 8)\n", a / b }'
awk -v a="$(median <<<"${wall[ccrypt]}")" -v b="$(median <<<"${wall[trip]}")" \
  'BEGIN { printf "round trip: %.1f x ccrypt (goal at least 5)\n", a / b }'
awk -v a="$(median <<<"${wall[ccrypt]}")" -v b="$(median <<<"${wall[trip-sync]}")" \
  'BEGIN { printf "round trip with the syncs: %.1f x ccrypt\n", a / b }'
