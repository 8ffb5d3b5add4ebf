#!/usr/bin/env bash
# Build the WebAssembly module and put the page and the npm package, ready to serve, in one
# folder: build-wasm/site/ (or the folder given). Installs Debian's emscripten when it is missing.
#
#   bash web/build.sh [FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/.."
site="${1:-build-wasm/site}"

if ! command -v emcmake >/dev/null; then
  bash .ci/install-deps web
fi
# Debian's emscripten runs its JavaScript tools under node with Debian's node modules (acorn);
# a node from elsewhere does not look there by itself.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

emcmake cmake --preset wasm >/dev/null
cmake --build --preset wasm -j"${JOBS:-$(nproc)}"

rm -rf "$site"
mkdir -p "$site"
out=build-wasm/web
cp web/package.json web/marvesk5.mjs web/marvesk5.d.ts "$out/marvesk5_wasm.mjs" \
  "$out/marvesk5_wasm.wasm" LICENSE "$site/"
cp web/README.md "$site/README.md"
cp web/page/index.html web/page/page.js web/page/style.css "$site/"
# The worker as one classic script of the page: the page makes its worker from this function's
# text, which a page opened from a folder can do (it may not load a worker script file).
{
  echo "// The page's worker: the WebAssembly (inside) and its calls; see page.js."
  echo "function mv5Worker() {"
  cat "$out/marvesk5_single.js"
  echo
  cat web/page/worker.js
  echo "}"
} > "$site/marvesk5_worker.js"
# The bundled example, for "Use the bundled example", as a script: a page opened from a folder
# may not read files beside it.
node -e '
  const fs = require("fs");
  const read = (f) => fs.readFileSync("examples/" + f, "latin1");
  const example = { name: "logbook.txt", plain: read("logbook.txt"), config: read("CONFIG.MV5"),
                    keys: read("keys.txt") };
  process.stdout.write("// The bundled example (examples/).\nvar MV5_EXAMPLE = " +
                       JSON.stringify(example) + ";\n");
' > "$site/example.js"
echo "built $site: open $site/index.html, or serve the folder (python3 -m http.server -d $site)"
