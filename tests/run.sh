#!/usr/bin/env bash
# Build from nothing and run every test (the README's test command).
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps test
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$(nproc)"
ctest --preset ci
