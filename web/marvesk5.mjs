// MARVESK5 for JavaScript: the library's in-memory calls over its WebAssembly build.
//
//   import createMarvesk5 from "marvesk5";
//   const mv5 = await createMarvesk5();
//   const coded = mv5.encode(plain, { config, keys });
//
// Inputs are bytes (Uint8Array, ArrayBuffer) or text, which is taken as UTF-8. A failure throws a
// Marvesk5Error carrying the library's code and its sentence; what a run warns of comes back with
// its result. One thread; the calls are synchronous: run them in a Worker to keep a page alive.
import createCore from "./marvesk5_wasm.mjs";

// The library's stable error numbers, by name.
export const codes = Object.freeze({
  "settings-open": 10, "settings-read": 11, "settings-invalid": 12, "settings-too-large": 13,
  "keys-open": 20, "keys-read": 21, "too-many-keys": 22, "too-few-keys": 23, "keys-too-large": 24,
  "input-open": 30, "header-missing": 40, "header-read": 41, "other-version": 42, "other-hash": 43,
  "hash-too-wide": 44, "read-failed": 50, "write-failed": 51, "damaged-line": 52, "noise": 60,
  "plain-loss": 61, "damaged": 62, "cancelled": 70, "internal": 90,
});
const codeNames = new Map(Object.entries(codes).map(([name, n]) => [n, name]));

export class Marvesk5Error extends Error {
  constructor(e, warnings) {
    super(e.message);
    this.name = "Marvesk5Error";
    this.code = e.code;  // the library's number
    this.codeName = codeNames.get(e.code) ?? "internal";
    this.file = e.file;  // the file at fault, as named ("" for none)
    this.line = e.line;  // its line at fault, 0 for none
    this.reason = e.reason;  // what the record layout or system said, in a few words
    this.problems = e.problems;  // settings-invalid: [{ line, text }] in line order
    this.warnings = warnings;  // what was found before it failed
  }
}

const encoder = new TextEncoder();

function bytes(v, what) {
  if (v instanceof Uint8Array) return v;
  if (v instanceof ArrayBuffer) return new Uint8Array(v);
  if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  if (typeof v === "string") return encoder.encode(v);
  throw new TypeError(`${what} must be bytes (Uint8Array, ArrayBuffer) or text`);
}

const isBytes = (v) => typeof v === "string" || v instanceof ArrayBuffer || ArrayBuffer.isView(v);

// The request the WebAssembly takes, from the caller's options.
function request(options = {}) {
  const r = { name: options.name ?? "", strict: !!options.strict, eol: options.eol ?? "crlf" };
  const { config, keys } = options;
  if (config !== undefined && config !== null) {
    if (isBytes(config)) {
      r.config = bytes(config, "config");
      r.configName = options.configName ?? "";
    } else {
      r.settings = config;  // { kind, transpose, lowCode, highCode, header, hashCheck, reshuffle }
    }
  }
  if (Array.isArray(keys)) {
    for (const k of keys) {
      if (!Number.isInteger(k) || k < -2147483648 || k > 2147483647) {
        throw new TypeError(`a key must be an integer from -2147483648 to 2147483647: ${k}`);
      }
    }
    r.keyList = keys;
  } else if (keys !== undefined && keys !== null) {
    r.keyFile = bytes(keys, "keys");
    r.keysName = options.keysName ?? "";
  }
  return r;
}

function done(result) {
  if (result.error) throw new Marvesk5Error(result.error, result.warnings);
  return result;
}

function wrap(core) {
  const run = (mode, data, options) => done(core.run(mode, bytes(data, "the input"), request(options)));
  const transformed = (result) => {
    const out = result.data;
    out.warnings = result.warnings;  // [{ kind: "loss" | "damaged" | "noise" | "keys" | "settings", text }]
    out.notices = result.notices;  // the generators' notices, as the command line shows them
    return out;
  };
  return Object.freeze({
    version: core.version(),
    encode: (plain, options) => transformed(run("encode", plain, options)),
    decode: (coded, options) => transformed(run("decode", coded, options)),
    check(coded, options) {
      const r = run("check", coded, options);
      return {
        verdict: r.verdict, text: r.text, tooFewToTell: r.tooFewToTell,
        inspection: JSON.parse(r.json), warnings: r.warnings,
      };
    },
    info: (coded, options = {}) => JSON.parse(run("info", coded, { name: options.name }).json),
    // The settings as fields with what each line means, from a CONFIG.MV5 or fields.
    settings(config) {
      const r = done(core.settings(request({ config })));
      return { ...r.settings, meanings: r.meanings, warnings: r.warnings };
    },
    // The ten lines of a configuration: { line, name, flag, explanation }.
    settingTexts: () => core.settingTexts(),
  });
}

// Load the WebAssembly (beside this file, or options.wasmBinary) and resolve to the calls.
export default async function createMarvesk5(options = {}) {
  let wasmBinary = options.wasmBinary;
  if (!wasmBinary && typeof process === "object" && process.versions && process.versions.node) {
    const { readFile } = await import("node:fs/promises");
    wasmBinary = await readFile(new URL("./marvesk5_wasm.wasm", import.meta.url));
  }
  return wrap(await createCore(wasmBinary ? { wasmBinary } : {}));
}
