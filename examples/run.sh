#!/usr/bin/env bash
# Build marvesk5, then encode the bundled log book through the classic dialogue and decode it
# back, in examples/out/. The answers that a user would type come from a here-document.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/.."
bash .ci/install-deps build
# A build of its own, without the tests (and so without their libraries): the tests' build in
# build/ keeps its settings whichever of the two scripts runs first.
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  >/dev/null
cmake --build build-example -j"$(nproc)" --target marvesk5
bin="$PWD/build-example/marvesk5"

rm -rf "$here/out" && mkdir -p "$here/out"
cp "$here/CONFIG.MV5" "$here/keys.txt" "$here/logbook.txt" "$here/out/"
cd "$here/out"

# Return at the pause, the key file, the direction, the input and the output.
"$bin" > encode.console <<'ANSWERS'

keys.txt
E
logbook.txt
logbook.mv5
ANSWERS
"$bin" > decode.console <<'ANSWERS'

keys.txt
D
logbook.mv5
logbook.back
ANSWERS

tr -d '\r' < encode.console
echo
echo "--- first lines of the coded file examples/out/logbook.mv5:"
head -4 logbook.mv5
echo "--- first lines of the decoded file examples/out/logbook.back:"
head -4 logbook.back
if cmp -s logbook.txt logbook.back; then
  echo "--- decoded file is identical to logbook.txt"
else
  echo "--- decoded file differs from logbook.txt" >&2
  exit 1
fi
