#!/usr/bin/env bash
# Times marvesk5 against the tools a user would otherwise pick, on one deterministic plain text,
# and prints seconds, MB/s and ratios.
#
#   bench/compare.sh            256 MiB text, 5 rounds
#   SIZE_MIB=64 ROUNDS=3 bench/compare.sh
#
# Environment: SIZE_MIB (text size), ROUNDS (timed rounds), WORK (scratch folder; default a new
# folder in /dev/shm, so that the disk is not what is measured), MV5_BIN (a built marvesk5; by
# default the script builds one in build-compare), THREADS (the --threads of the threaded rows;
# default the number of cores).
#
# Every round is one hyperfine run over every command with one timed run each, so the commands
# interleave: a machine that slows down or speeds up during the measurement affects them alike.
# The figure of a command is the median over the rounds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
size_mib="${SIZE_MIB:-256}"
rounds="${ROUNDS:-5}"
threads="${THREADS:-$(nproc)}"

# ---- Tools ------------------------------------------------------------------------------------
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v ccrypt >/dev/null || need+=(ccrypt)
command -v openssl >/dev/null || need+=(openssl)
command -v gpg >/dev/null || need+=(gnupg)
command -v jq >/dev/null || need+=(jq)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}" </dev/null
fi

build="$root/build-compare"
if [ -z "${MV5_BIN:-}" ]; then
  bash "$root/.ci/install-deps"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMV5_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target marvesk5 mv5_make_text >/dev/null
  MV5_BIN="$build/marvesk5"
fi
make_text="$(dirname "$MV5_BIN")/mv5_make_text"
if [ ! -x "$make_text" ]; then
  # A marvesk5 given without the text maker beside it: the maker is built here.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMV5_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target mv5_make_text >/dev/null
  make_text="$build/mv5_make_text"
fi

if [ -z "${WORK:-}" ]; then
  base=/dev/shm
  [ -d "$base" ] && [ -w "$base" ] || base="${TMPDIR:-/tmp}"
  WORK="$(mktemp -d "$base/mv5-compare.XXXXXX")"
  trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK"
cd "$WORK"

# ---- Inputs -----------------------------------------------------------------------------------
bytes=$((size_mib * 1024 * 1024))
"$make_text" "$bytes" > plain.txt
size=$(stat -c %s plain.txt)
printf '%10s\n' 1234567891 987654321 555555555 2000000001 31415926 27182818 1618033988 141421356 \
  > keys.txt
echo "compare-passphrase-for-timing-only" > pass.txt
export GNUPGHOME="$WORK/gnupg"
mkdir -p "$GNUPGHOME" && chmod 700 "$GNUPGHOME"

for kind in 1 2 3; do
  mkdir -p "k$kind"
  cat > "k$kind/CONFIG.MV5" <<CFG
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
  cp keys.txt "k$kind/"
done

# The batch command line when this build has it, else the dialogue with piped answers.
if (cd k1 && "$MV5_BIN" encode -k keys.txt -c CONFIG.MV5 -o probe.out -f -q ../keys.txt \
      </dev/null >/dev/null 2>&1) && [ -s k1/probe.out ]; then
  batch=1
  if (cd k1 && "$MV5_BIN" encode --threads 1 -k keys.txt -c CONFIG.MV5 -o probe.out -f -q \
        ../keys.txt </dev/null >/dev/null 2>&1); then
    threaded=1
  else
    threaded=0
  fi
else
  batch=0
  threaded=0
fi

# mv5 KIND DIRECTION INPUT OUTPUT [THREADS]: the command line of one marvesk5 run.
mv5() {
  local kind=$1 dir=$2 in=$3 out=$4 t=${5:-}
  if [ "$batch" = 1 ]; then
    local topt=""
    [ -n "$t" ] && [ "$threaded" = 1 ] && topt="--threads $t "
    echo "cd $WORK/k$kind && $MV5_BIN $dir ${topt}-k keys.txt -c CONFIG.MV5 -f -q -o $out $in"
  else
    local d=E
    [ "$dir" = decode ] && d=D
    printf '\nkeys.txt\n%s\n%s\n%s\n' "$d" "$in" "$out" > "$WORK/k$kind/answers.$dir"
    echo "cd $WORK/k$kind && $MV5_BIN < answers.$dir > /dev/null"
  fi
}

# The coded inputs of the decoding commands, made once.
for kind in 1 2 3; do
  (eval "$(mv5 $kind encode "$WORK/plain.txt" "$WORK/k$kind/coded.mv5")")
  (eval "$(mv5 $kind decode "$WORK/k$kind/coded.mv5" "$WORK/k$kind/back.txt")")
  cmp -s plain.txt "k$kind/back.txt" || { echo "kind $kind: decoding does not restore the text" >&2; exit 1; }
done
openssl enc -aes-128-ctr -pbkdf2 -pass file:pass.txt -in plain.txt -out plain.aes
gpg_opts="--batch --yes --quiet --pinentry-mode loopback --passphrase-file $WORK/pass.txt"
gpg $gpg_opts --symmetric --compress-algo none -o plain.gpg plain.txt
ccrypt -e -k pass.txt < plain.txt > plain.cpt

# ---- Commands ---------------------------------------------------------------------------------
names=()
cmds=()
add() { names+=("$1"); cmds+=("$2"); }
add "cat" "cat $WORK/plain.txt > $WORK/out.cat"
for kind in 1 2 3; do
  if [ "$threaded" = 1 ]; then
    add "marvesk5 encode kind $kind, 1 thread" "$(mv5 $kind encode "$WORK/plain.txt" "$WORK/out.mv5" 1)"
    add "marvesk5 encode kind $kind, $threads threads" "$(mv5 $kind encode "$WORK/plain.txt" "$WORK/out.mv5" "$threads")"
  else
    add "marvesk5 encode kind $kind" "$(mv5 $kind encode "$WORK/plain.txt" "$WORK/out.mv5")"
  fi
done
for kind in 1 2 3; do
  if [ "$threaded" = 1 ]; then
    add "marvesk5 decode kind $kind, 1 thread" "$(mv5 $kind decode "$WORK/k$kind/coded.mv5" "$WORK/out.txt" 1)"
    add "marvesk5 decode kind $kind, $threads threads" "$(mv5 $kind decode "$WORK/k$kind/coded.mv5" "$WORK/out.txt" "$threads")"
  else
    add "marvesk5 decode kind $kind" "$(mv5 $kind decode "$WORK/k$kind/coded.mv5" "$WORK/out.txt")"
  fi
done
add "openssl enc -aes-128-ctr encode" "openssl enc -aes-128-ctr -pbkdf2 -pass file:$WORK/pass.txt -in $WORK/plain.txt -out $WORK/out.aes"
add "openssl enc -aes-128-ctr decode" "openssl enc -d -aes-128-ctr -pbkdf2 -pass file:$WORK/pass.txt -in $WORK/plain.aes -out $WORK/out.txt"
add "gpg -c encode" "gpg $gpg_opts --symmetric --compress-algo none -o $WORK/out.gpg $WORK/plain.txt"
add "gpg -c decode" "gpg $gpg_opts --decrypt -o $WORK/out.txt $WORK/plain.gpg"
add "ccrypt encode" "ccrypt -e -k $WORK/pass.txt < $WORK/plain.txt > $WORK/out.cpt"
add "ccrypt decode" "ccrypt -d -k $WORK/pass.txt < $WORK/plain.cpt > $WORK/out.txt"

# ---- Timing -----------------------------------------------------------------------------------
for r in $(seq 1 "$rounds"); do
  args=()
  for i in "${!cmds[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
  hyperfine --runs 1 --style none --export-json "round$r.json" "${args[@]}" >/dev/null 2>>hyperfine.log
done

# Median seconds per command over the rounds.
median() {
  jq -s --arg n "$1" '[.[].results[] | select(.command == $n) | .mean] | sort |
    if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end' \
    round*.json
}
declare -A secs
for n in "${names[@]}"; do secs[$n]=$(median "$n"); done

# Peak resident memory of one run of each marvesk5 command.
declare -A rss
for i in "${!cmds[@]}"; do
  case "${names[$i]}" in
    marvesk5*) rss[${names[$i]}]=$(/usr/bin/time -f %M bash -c "${cmds[$i]}" 2>&1 >/dev/null | tail -1) ;;
  esac
done

ref_of() {  # the marvesk5 row that the other rows of a direction are compared with
  local dir=$1
  if [ "$threaded" = 1 ]; then echo "marvesk5 $dir kind 1, 1 thread"; else echo "marvesk5 $dir kind 1"; fi
}

echo
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores; $(uname -sr)"
echo "text: $size bytes of lines of 0..80 characters (CR LF); $rounds interleaved rounds, median"
echo "front end: $([ "$batch" = 1 ] && echo "batch command line" || echo "dialogue with piped answers")"
echo
printf '| %-40s | %8s | %9s | %17s | %9s |\n' "command" "seconds" "MB/s" "time / marvesk5 k1" "peak RSS"
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..42})" "----------" "-----------" "-------------------" "-----------"
for n in "${names[@]}"; do
  dir=encode
  case "$n" in *decode*) dir=decode ;; esac
  ref=$(ref_of $dir)
  s=${secs[$n]}
  mbs=$(awk -v b="$size" -v s="$s" 'BEGIN { printf "%.0f", b / s / 1e6 }')
  ratio=$(awk -v a="$s" -v b="${secs[$ref]}" 'BEGIN { printf "%.2f", a / b }')
  mem="${rss[$n]:-}"
  [ -n "$mem" ] && mem="$((mem / 1024)) MiB"
  [ "$n" = cat ] && ratio=""
  printf '| %-40s | %8.3f | %9s | %17s | %9s |\n' "$n" "$s" "$mbs" "$ratio" "$mem"
done

# The goals, as ratios measured in this run.
echo
for dir in encode decode; do
  for kind in 1 2 3; do
    if [ "$threaded" = 1 ]; then single="marvesk5 $dir kind $kind, 1 thread"; else single="marvesk5 $dir kind $kind"; fi
    awk -v m="${secs[$single]}" -v c="${secs[ccrypt $dir]}" -v d="$dir" -v k="$kind" \
      'BEGIN { printf "%s kind %d, one thread: %.2f x the throughput of ccrypt (goal at least 1.5)\n", d, k, c / m }'
  done
  if [ "$threaded" = 1 ]; then
    for kind in 1 2 3; do
      awk -v m="${secs[marvesk5 $dir kind $kind, $threads threads]}" -v g="${secs[gpg -c $dir]}" \
        -v o="${secs[openssl enc -aes-128-ctr $dir]}" -v d="$dir" -v k="$kind" -v t="$threads" \
        'BEGIN { printf "%s kind %d, %d threads: time / openssl %.2f (goal at most 1), time / gpg -c %.2f\n", d, k, t, m / o, m / g }'
    done
  fi
done

# ---- Scaling ----------------------------------------------------------------------------------
# Threads 1, 2, 4, 8 and all cores for each kind and direction, and two threads on two cores
# (taskset), interleaved in one hyperfine run a round like the table above; time of one thread
# over the time of the row (the speed-up).
if [ "$threaded" = 1 ] && [ "${SCALING:-1}" = 1 ]; then
  snames=()
  scmds=()
  for kind in 1 2 3; do
    for dir in encode decode; do
      if [ "$dir" = encode ]; then in="$WORK/plain.txt"; out="$WORK/out.mv5"; else in="$WORK/k$kind/coded.mv5"; out="$WORK/out.txt"; fi
      for t in 1 2 4 8 "$threads"; do
        snames+=("k$kind $dir t$t"); scmds+=("$(mv5 $kind $dir "$in" "$out" "$t")")
      done
      command -v taskset >/dev/null &&
        { snames+=("k$kind $dir 2 cores"); scmds+=("taskset -c 0,1 bash -c '$(mv5 $kind $dir "$in" "$out" 2)'"); }
    done
  done
  for r in $(seq 1 "$rounds"); do
    args=()
    for i in "${!scmds[@]}"; do args+=(-n "${snames[$i]}" "${scmds[$i]}"); done
    hyperfine --runs 1 --style none --export-json "scale$r.json" "${args[@]}" >/dev/null 2>>hyperfine.log
  done
  smedian() {
    jq -s --arg n "$1" '[.[].results[] | select(.command == $n) | .mean] | sort |
      if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end' \
      scale*.json
  }
  echo
  echo "speed-up over one thread (median of $rounds interleaved rounds; 2 cores: --threads 2 under taskset)"
  printf '| %-14s | %6s | %6s | %6s | %6s | %6s | %7s |\n' "kind, direction" 1 2 4 8 "$threads" "2 cores"
  printf '|%s|\n' "----------------|--------|--------|--------|--------|--------|---------"
  for kind in 1 2 3; do
    for dir in encode decode; do
      one=$(smedian "k$kind $dir t1")
      row=""
      for t in 1 2 4 8 "$threads"; do
        row+=$(awk -v a="$one" -v b="$(smedian "k$kind $dir t$t")" 'BEGIN { printf " %6.2f |", a / b }')
      done
      two="-"
      command -v taskset >/dev/null && two=$(awk -v a="$one" -v b="$(smedian "k$kind $dir 2 cores")" 'BEGIN { printf "%.2f", a / b }')
      printf '| %-14s |%s %7s |\n' "$kind $dir" "$row" "$two"
    done
  done
fi
