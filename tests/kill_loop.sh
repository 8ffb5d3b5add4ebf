#!/usr/bin/env bash
# Runs of many files killed at random moments, each followed by the check of what it left and by
# one more run of the same command: a killed run may leave temporary files, but only private
# ones (mode 0600: a decoded text never readable by others), and every output is either as it
# was before the run or complete; the next run leaves no temporary file and every output
# complete.
#
#   bash tests/kill_loop.sh BUILD_DIR [SECONDS]
#
# Runs for about SECONDS (default 30), then stops after the round under way. Silent on success
# unless KILL_LOOP_VERBOSE=1, which prints the counts; on a failure it says what and exits 1.
set -uo pipefail

build=$(cd "${1:?usage: kill_loop.sh BUILD_DIR [SECONDS]}" && pwd)
budget=${2:-30}
M=$build/marvesk5
S=$build/mvsetup5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export HOME=$work XDG_CONFIG_HOME=$work/config
unset MARVESK5_CONFIG
umask 022

fail() {
  echo "kill_loop: $*" >&2
  exit 1
}

"$S" --defaults >/dev/null || fail "mvsetup5 --defaults failed"
"$S" --new-keys keys.txt >/dev/null || fail "mvsetup5 --new-keys failed"

# Texts of many sizes (a few bytes to some hundred kilobytes), half of them private, and one
# large enough that it runs on several threads over byte ranges.
mkdir plain coded back ref
awk 'BEGIN {
  srand(7)
  for (f = 0; f < 40; f++) {
    name = sprintf("plain/t%02d.txt", f)
    lines = int(2 ^ (f % 12)) + f
    for (i = 0; i < lines; i++) {
      # Words of printable characters within 80 columns, no blank at the end (a plain record
      # keeps 80 columns and drops trailing blanks).
      line = ""
      n = int(rand() * 8)
      for (j = 0; j < n; j++) {
        word = ""
        for (k = int(rand() * 8) + 1; k > 0; k--) word = word sprintf("%c", 33 + int(rand() * 94))
        line = line (j ? " " : "") word
      }
      printf "%s\r\n", line > name
    }
    close(name)
  }
  for (i = 0; i < 120000; i++) printf "line %d of the large text, with words to code\r\n", i > "big.txt"
}'
chmod 600 plain/t*[02468].txt
"$M" encode -q -k keys.txt -r --output-dir ref plain || fail "the reference encode failed"
"$M" encode -q -k keys.txt -o ref/big.txt.mv5 big.txt || fail "the reference encode failed"
cp -p ref/t*.mv5 coded/

# The commands, each with the outputs it writes and what each holds when complete.
commands=(
  "encode -q -f -r -j 8 plain"
  "encode -q -f -r -j 1 plain"
  "decode -q -f -r -j 8 --output-dir back coded"
  "encode -q -f --threads 4 -o big.mv5 big.txt"
)
outputs_of() {
  case $1 in
    "encode -q -f -r"*) for f in plain/t*.txt; do echo "$f.mv5 ref/${f#plain/}.mv5"; done ;;
    decode*) for f in plain/t*.txt; do echo "back/${f#plain/} $f"; done ;;
    *big*) echo "big.mv5 ref/big.txt.mv5" ;;
  esac
}
# Written before each killed run into some outputs, to tell an output left as it was.
old_text="an output as it was before the run"

# The temporary files anywhere in the folder, with their modes.
temporaries() { find . -name '.*.mv5-*' -printf '%m %p\n'; }

# Every output old, absent (allowed only when absent before) or complete.
check_outputs() {
  local when=$1 cmd=$2 out want
  while read -r out want; do
    if [ ! -e "$out" ]; then
      [ "$when" = killed ] || fail "after the next run of '$cmd': $out is missing"
      continue
    fi
    cmp -s "$out" "$want" && continue
    if [ "$when" = killed ] && [ "$(cat "$out")" = "$old_text" ]; then continue; fi
    fail "after $when run of '$cmd': $out is neither as it was nor complete"
  done < <(outputs_of "$cmd")
}

# How long each command takes uninterrupted: the kills fall within that.
declare -A took
for cmd in "${commands[@]}"; do
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  "$M" $cmd -k keys.txt || fail "'$cmd' failed"
  took[$cmd]=$(( ($(date +%s%N) - start) / 1000000 + 1 ))
  check_outputs next "$cmd"
done

rounds=0 left_before=0 left_after=0 private_only=1
SECONDS=0
while [ "$SECONDS" -lt "$budget" ]; do
  cmd=${commands[$((rounds % ${#commands[@]}))]}
  rounds=$((rounds + 1))
  # Some outputs as they were before: absent, or old.
  while read -r out _; do
    case $((RANDOM % 3)) in
      0) rm -f "$out" ;;
      1) printf '%s' "$old_text" >"$out" ;;
    esac
  done < <(outputs_of "$cmd")
  # shellcheck disable=SC2086
  "$M" $cmd -k keys.txt 2>/dev/null &
  pid=$!
  delay=$((RANDOM % (took[$cmd] + 1)))
  sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
  if [ $((RANDOM % 4)) -eq 0 ]; then kill -TERM "$pid" 2>/dev/null; else kill -KILL "$pid" 2>/dev/null; fi
  wait "$pid" 2>/dev/null
  found=$(temporaries)
  if [ -n "$found" ]; then
    left_before=$((left_before + $(printf '%s\n' "$found" | wc -l)))
    if printf '%s\n' "$found" | grep -qv '^600 '; then
      private_only=0
      fail "a killed run of '$cmd' left a temporary file others can read: $(printf '%s\n' "$found" | grep -v '^600 ' | head -1)"
    fi
  fi
  check_outputs killed "$cmd"
  # shellcheck disable=SC2086
  "$M" $cmd -k keys.txt || fail "the next run of '$cmd' failed"
  found=$(temporaries)
  if [ -n "$found" ]; then
    left_after=$((left_after + $(printf '%s\n' "$found" | wc -l)))
    fail "the next run of '$cmd' left temporary files: $found"
  fi
  check_outputs next "$cmd"
  # A walk takes nothing of the program's own: the folder holds the texts and their outputs.
  extra=$(find plain back -type f ! -name 't[0-9][0-9].txt' ! -name 't[0-9][0-9].txt.mv5')
  [ -z "$extra" ] || fail "a walk took files that are not inputs: $extra"
done

if [ "${KILL_LOOP_VERBOSE:-0}" = 1 ]; then
  echo "kill_loop: $rounds runs killed and run again; temporaries left by killed runs:" \
    "$left_before (all private: $private_only); after the next runs: $left_after"
fi
