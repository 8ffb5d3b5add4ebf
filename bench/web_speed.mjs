// The WebAssembly module against the native command line on one thread, measured by node: a
// text of SIZE MiB (default 10) encoded and decoded under the defaults, each timed five times
// in turn, the module in process (its load apart) and the command line as a whole process.
//
//   node bench/web_speed.mjs [SITE_DIR] [BINARY] [SIZE_MIB]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { pathToFileURL } from "node:url";

const [site = "build-wasm/site", binary = "build/marvesk5", mib = "10"] = process.argv.slice(2);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "mv5-speed-"));
const file = (name) => path.join(dir, name);

let s = 12345;
const next = () => (s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 2 ** 32;
const words = ["the", "log", "of", "a", "voyage", "north", "wind", "at", "noon", "sighted", "land"];
const lines = [];
let size = 0;
while (size < Number(mib) * 1024 * 1024) {
  let line = "";
  while (line.length < 40 + next() * 30) line += words[Math.floor(next() * words.length)] + " ";
  line = line.trimEnd();
  lines.push(line);
  size += line.length + 2;
}
const plain = Buffer.from(lines.join("\r\n") + "\r\n");
const config = "1\r\nY\r\nY\r\n 32\r\n126\r\nY\r\nY\r\n  7\r\nN\r\nN\r\n";
const keys = "1234567891\r\n 987654321\r\n 555555555\r\n2000000001\r\n";
fs.writeFileSync(file("plain.txt"), plain);
fs.writeFileSync(file("CONFIG.MV5"), config);
fs.writeFileSync(file("keys.txt"), keys);

const t0 = performance.now();
const { default: createMarvesk5 } = await import(pathToFileURL(path.resolve(site, "marvesk5.mjs")).href);
const mv5 = await createMarvesk5();
const loadMs = performance.now() - t0;
const coded = mv5.encode(plain, { config, keys });
fs.writeFileSync(file("plain.txt.mv5"), coded);

const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function cli(mode, input) {
  const t = performance.now();
  const r = spawnSync(path.resolve(binary), [mode, "--threads=1", "-f", "-c", file("CONFIG.MV5"),
    "-k", file("keys.txt"), "-o", file("out"), file(input)], { stdio: "ignore" });
  if (r.status !== 0) throw new Error(`${binary} ${mode} ended with ${r.status}`);
  return performance.now() - t;
}
function module(mode, input) {
  const t = performance.now();
  mv5[mode](input, { config, keys });
  return performance.now() - t;
}
for (const [mode, input, name] of [["encode", plain, "plain.txt"], ["decode", coded, "plain.txt.mv5"]]) {
  const a = [];
  const b = [];
  for (let i = 0; i < 5; ++i) {
    a.push(module(mode, input));
    b.push(cli(mode, name));
  }
  const ma = median(a);
  const mb = median(b);
  console.log(`${mode} ${(plain.length / 1048576).toFixed(1)} MiB: module ${ma.toFixed(0)} ms ` +
    `(${(plain.length / 1048576 / (ma / 1000)).toFixed(1)} MiB/s), command line ${mb.toFixed(0)} ms ` +
    `(${(plain.length / 1048576 / (mb / 1000)).toFixed(1)} MiB/s), module / command line ${(ma / mb).toFixed(2)}`);
}
console.log(`module load (compile and start the WebAssembly): ${loadMs.toFixed(0)} ms`);
fs.rmSync(dir, { recursive: true, force: true });
