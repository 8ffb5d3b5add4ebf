// The module held to the command line: the same coded bytes, decoded texts, verdicts, info,
// errors and warnings, on the bundled example, the known answers and generated texts of every
// kind with transposition on and off.
//
//   MV5_WEB_DIR=build-wasm/site MV5_BINARY=build/marvesk5 node --test web/test/
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const webDir = path.resolve(root, process.env.MV5_WEB_DIR ?? "build-wasm/site");
const binary = path.resolve(root, process.env.MV5_BINARY ?? "build/marvesk5");
const { default: createMarvesk5, Marvesk5Error } =
  await import(pathToFileURL(path.join(webDir, "marvesk5.mjs")).href);
const mv5 = await createMarvesk5();

// A folder of its own for the command line, with HOME in it and no configuration of the user's.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "mv5-web-"));
process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
const env = { ...process.env, HOME: dir, XDG_CONFIG_HOME: dir };
delete env.MARVESK5_CONFIG;

function cli(args, input) {
  const r = spawnSync(binary, args, { cwd: dir, env, input });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}
const put = (name, bytes) => fs.writeFileSync(path.join(dir, name), bytes);
const get = (name) => fs.readFileSync(path.join(dir, name));
// The command line's coded file and decoded text of plain under config and keys.
function cliRun(mode, input, config, keys) {
  put("CONFIG.MV5", config);
  put("keys.txt", keys);
  put("in", input);
  fs.rmSync(path.join(dir, "out"), { force: true });
  const r = cli([mode, "-c", "CONFIG.MV5", "-k", "keys.txt", "-o", "out", "in"]);
  return { ...r, out: r.status === 0 ? get("out") : null };
}
const warningsOf = (stderr) => stderr.split("\n").filter((l) => l.startsWith("marvesk5: warning: "))
  .map((l) => l.slice("marvesk5: warning: ".length));
const errorOf = (stderr) => stderr.split("\n").find((l) => l.startsWith("marvesk5: error: "))
  ?.slice("marvesk5: error: ".length);

// A seeded generator, so that a failure can be run again.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}
function text(seed, lines) {
  const r = random(seed);
  const out = [];
  for (let i = 0; i < lines; ++i) {
    const n = Math.floor(r() * 78) + 1;
    let line = "";
    for (let j = 0; j < n; ++j) line += String.fromCharCode(33 + Math.floor(r() * 94));
    if (r() < 0.2) line = line.replace(/.{3}/g, "$& ");
    out.push(line.trimEnd());
  }
  return out.join("\r\n") + "\r\n";
}
function config(kind, transpose, low = 32, high = 126, reshuffle = 7) {
  const i3 = (n) => String(n).padStart(3);
  return [String(kind), "Y", transpose ? "Y" : "N", i3(low), i3(high), "Y", "Y", i3(reshuffle),
    "N", "N"].join("\r\n") + "\r\n";
}
const keyFile = (keys) => keys.map((k) => String(k).padStart(10)).join("\r\n") + "\r\n";

const example = (f) => fs.readFileSync(path.join(root, "examples", f));
const known = (kind, f) => fs.readFileSync(path.join(root, "tests/data/known_answer", kind, f));

test("the bundled example and the known answers encode to the command line's bytes", () => {
  const cases = [
    { name: "example", plain: example("logbook.txt"), config: example("CONFIG.MV5"), keys: example("keys.txt") },
    ...["kind1", "kind2", "kind3"].map((k) => ({
      name: k, plain: known(k, "plain.txt"), config: known(k, "CONFIG.MV5"), keys: known(k, "keys.txt"),
      coded: known(k, "coded.mv5"),
    })),
  ];
  for (const c of cases) {
    const coded = mv5.encode(c.plain, { config: c.config, keys: c.keys });
    const line = cliRun("encode", c.plain, c.config, c.keys);
    assert.equal(line.status, 0, c.name + ": " + line.stderr);
    assert.deepEqual(Buffer.from(coded), line.out, c.name);
    if (c.coded) assert.deepEqual(Buffer.from(coded), c.coded, c.name);
    const back = mv5.decode(coded, { config: c.config, keys: c.keys });
    assert.deepEqual(Buffer.from(back), cliRun("decode", coded, c.config, c.keys).out, c.name);
  }
});

test("generated texts of every kind, transposition on and off, both ways", () => {
  const keys = [1234567891, 987654321, 555555555, 2000000001, 31, 4];
  for (const kind of [1, 2, 3]) {
    for (const transpose of [true, false]) {
      for (const [seed, lines, low, high, reshuffle] of [[kind * 7 + 1, 300, 32, 126, 7],
        [kind * 11 + (transpose ? 1 : 2), 40, 40, 122, 1]]) {
        const what = `kind ${kind}, transpose ${transpose}, seed ${seed}`;
        const cfg = config(kind, transpose, low, high, reshuffle);
        const plain = text(seed, lines);
        const coded = mv5.encode(plain, { config: cfg, keys: keyFile(keys) });
        const line = cliRun("encode", plain, cfg, keyFile(keys));
        assert.equal(line.status, 0, what + ": " + line.stderr);
        assert.deepEqual(Buffer.from(coded), line.out, what);
        assert.deepEqual(coded.warnings.map((w) => w.text), warningsOf(line.stderr), what);
        // The keys as a list and the settings as fields give the same bytes.
        const fields = { kind, transpose, lowCode: low, highCode: high, reshuffle };
        assert.deepEqual(mv5.encode(plain, { config: fields, keys }), coded, what);
        const back = mv5.decode(coded, { config: cfg, keys: keyFile(keys) });
        assert.deepEqual(Buffer.from(back), cliRun("decode", coded, cfg, keyFile(keys)).out, what);
      }
    }
  }
});

test("errors are Marvesk5Errors with the command line's sentence and the library's code", () => {
  const plain = example("logbook.txt");
  const cfg = example("CONFIG.MV5");
  const keys = example("keys.txt");
  const coded = mv5.encode(plain, { config: cfg, keys });
  put("other.txt", keyFile([5, 6, 7]));
  const cases = [
    { what: "wrong keys", mode: "decode", input: coded, keys: keyFile([5, 6, 7]), code: 43, codeName: "other-hash" },
    { what: "too few keys", mode: "encode", input: plain, keys: keyFile([5, 6]), code: 23, codeName: "too-few-keys" },
    { what: "not a key", mode: "encode", input: plain, keys: "         1\r\n     12x45\r\n         3\r\n", code: 21, codeName: "keys-read" },
    { what: "settings refused", mode: "encode", input: plain, config: config(1, true, 200, 100), code: 12, codeName: "settings-invalid" },
    { what: "empty coded file", mode: "decode", input: "", code: 40, codeName: "header-missing" },
    { what: "damaged count", mode: "decode", input: Buffer.concat([coded.subarray(0, coded.indexOf(10) + 1), Buffer.from("999xyz\r\n")]), code: 52, codeName: "damaged-line" },
  ];
  for (const c of cases) {
    const options = { config: c.config ?? cfg, keys: c.keys ?? keys, name: "in", configName: "CONFIG.MV5", keysName: "keys.txt" };
    const line = cliRun(c.mode, c.input, options.config, options.keys);
    assert.notEqual(line.status, 0, c.what);
    assert.throws(() => mv5[c.mode](c.input, options), (e) => {
      assert.ok(e instanceof Marvesk5Error, c.what);
      assert.equal(e.code, c.code, c.what);
      assert.equal(e.codeName, c.codeName, c.what);
      assert.equal(e.message, errorOf(line.stderr), c.what);
      return true;
    });
  }
  assert.throws(() => mv5.encode(plain, { config: cfg, keys: [1, 2, 2 ** 31] }),
    { name: "TypeError", message: "a key must be an integer from -2147483648 to 2147483647: 2147483648" });
});

test("what encoding loses and decoding doubts come back as the command line's warnings", () => {
  const cfg = config(1, true);
  const keys = keyFile([11, 22, 33, 44]);
  const lossy = "a tab\there\r\ntrailing   \r\n" + "x".repeat(90) + "\nlast";
  const coded = mv5.encode(lossy, { config: cfg, keys, name: "in" });
  const line = cliRun("encode", lossy, cfg, keys);
  assert.deepEqual(coded.warnings.map((w) => w.text), warningsOf(line.stderr));
  assert.deepEqual(coded.warnings.map((w) => w.kind), ["loss", "loss", "loss", "loss", "loss"]);
  assert.throws(() => mv5.encode(lossy, { config: cfg, keys, strict: true }), { code: 61 });

  const good = mv5.encode(text(5, 60), { config: cfg, keys });
  const cut = good.subarray(0, good.length - 30);
  const back = mv5.decode(cut, { config: cfg, keys, name: "in" });
  const doubted = cliRun("decode", cut, cfg, keys);
  assert.deepEqual(back.warnings.map((w) => w.text), warningsOf(doubted.stderr));
  assert.equal(back.warnings[0].kind, "damaged");

  const badKeys = "1\r\n\r\n         1\r\n         2\r\n         3\r\n";
  const warned = mv5.encode("some text\r\n", { config: cfg, keys: badKeys, keysName: "keys.txt" });
  const told = cliRun("encode", "some text\r\n", cfg, badKeys);
  assert.deepEqual(warned.warnings.map((w) => w.text), warningsOf(told.stderr));
  assert.deepEqual(warned.warnings.map((w) => w.text), [
    "key file 'keys.txt' line 1: \"1\" is read as 1000000000: blanks count as zeros, so a key must stand right-aligned in columns 1 to 10",
    "key file 'keys.txt' line 2: a blank line is read as a key of 0",
  ]);
});

test("the generators' notices are the command line's", () => {
  const noticesOf = (stderr) => stderr.split("\n").filter((l) => l.startsWith("marvesk5: notice: "))
    .map((l) => l.slice("marvesk5: notice: ".length));
  for (const kind of [1, 2, 3]) {
    for (const keys of [[0, 0, 0], [1, 0, 3], [0, 5, 7]]) {
      const cfg = config(kind, true);
      const coded = mv5.encode("hello there\r\n", { config: cfg, keys });
      const said = noticesOf(cliRun("encode", "hello there\r\n", cfg, keyFile(keys)).stderr);
      assert.ok(said.length > 0);
      assert.deepEqual(coded.notices, said, `kind ${kind}, keys ${keys}`);
    }
  }
  const zero = mv5.encode("hello there\r\n", { config: config(1, true), keys: [1, 0, 3] });
  assert.equal(zero.notices[0], "* RANDJ1 ZERO SEED SELECTED /SYSTEM ERROR/ (JTEMP=2, JSIZE=3)");
});

test("check and info say what the command line says", () => {
  const cfg = example("CONFIG.MV5");
  const keys = example("keys.txt");
  put("CONFIG.MV5", cfg);
  put("keys.txt", keys);
  const coded = mv5.encode(example("logbook.txt"), { config: cfg, keys });
  const cases = [
    { coded, verdict: "ok" },
    { coded: coded.subarray(0, coded.length / 2 + 5), verdict: "damaged" },
    { coded: mv5.encode(example("logbook.txt"), { config: cfg, keys: keyFile([5, 6, 7]) }), verdict: "wrong-keys" },
    { coded: Buffer.from("not coded at all\r\n"), verdict: "other-kind" },
  ];
  for (const c of cases) {
    put("in.mv5", c.coded);
    const check = mv5.check(c.coded, { config: cfg, keys, name: "in.mv5" });
    assert.equal(check.verdict, c.verdict);
    const said = cli(["check", "-c", "CONFIG.MV5", "-k", "keys.txt", "in.mv5"]).stdout.toString();
    assert.equal(`'in.mv5': ${check.text}\n`, said);
    const info = mv5.info(c.coded, { name: "in.mv5" });
    assert.deepEqual(info, JSON.parse(cli(["info", "--json", "in.mv5"]).stdout.toString()));
  }
});

test("settings from a file or fields, explained line by line", () => {
  const s = mv5.settings(config(3, false, 40, 90, 2));
  assert.deepEqual({ kind: s.kind, transpose: s.transpose, lowCode: s.lowCode, highCode: s.highCode,
    header: s.header, hashCheck: s.hashCheck, reshuffle: s.reshuffle },
  { kind: 3, transpose: false, lowCode: 40, highCode: 90, header: true, hashCheck: true, reshuffle: 2 });
  assert.equal(s.meanings.length, 10);
  const texts = mv5.settingTexts();
  assert.deepEqual(texts.map((t) => t.name),
    ["KIND", "KEYFIL", "TRANSP", "LOCODE", "HICODE", "HEADER", "HASHCK", "NSHUF", "ECHOIN", "ECHOUT"]);
  assert.throws(() => mv5.settings({ lowCode: 200, highCode: 100 }),
    { code: 12, message: "settings line 5: HICODE IS BELOW LOCODE; THE CHARACTER RANGE IS EMPTY" });
});
