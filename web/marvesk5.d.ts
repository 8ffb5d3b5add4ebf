// MARVESK5 for JavaScript: the library's in-memory calls over its WebAssembly build.

/** Bytes, or text taken as UTF-8. */
export type Input = Uint8Array | ArrayBuffer | ArrayBufferView | string;

/** The ten settings as fields; those left out keep their defaults. */
export interface Settings {
  kind?: number;
  transpose?: boolean;
  lowCode?: number;
  highCode?: number;
  header?: boolean;
  hashCheck?: boolean;
  reshuffle?: number;
}

export interface Options {
  /** A CONFIG.MV5's bytes or text, or the settings as fields; the defaults when left out. */
  config?: Input | Settings;
  /** A key file's bytes or text (one key a line, right-aligned in columns 1-10), or the keys. */
  keys?: Input | number[];
  /** What the messages call the input, the configuration and the key file, as files. */
  name?: string;
  configName?: string;
  keysName?: string;
  /** Refuse lines that will not come back, damaged structure or noise, instead of warning. */
  strict?: boolean;
  /** The line end of decoded lines. */
  eol?: "crlf" | "lf";
}

export interface Warning {
  kind: "loss" | "damaged" | "noise" | "keys" | "settings";
  /** The sentence, as the command line words it after "warning: ". */
  text: string;
}

/** The output's bytes, with what the run warns of. */
export type Result = Uint8Array & { warnings: Warning[]; notices: string[] };

export type Verdict = "ok" | "damaged" | "wrong-keys" | "noise" | "other-kind";

export interface Problem {
  line: number;
  kind: string;
  text: string;
}

/** What `marvesk5 info --json` gives. */
export interface Info {
  file: string;
  header: boolean;
  version?: string;
  version_ok?: boolean;
  hash?: number | null;
  lines: number;
  coded_lines: number;
  longest_count: number | null;
  line_ends: { crlf: number; cr: number; lf: number; none: number };
  problem_count: number;
  problems: Problem[];
}

export interface Check {
  verdict: Verdict;
  /** Why, in a sentence ("ok" for ok). */
  text: string;
  tooFewToTell: boolean;
  inspection: Info;
  warnings: Warning[];
}

export interface SettingText {
  line: number;
  name: string;
  flag: boolean;
  explanation: string;
}

export declare const codes: Readonly<Record<string, number>>;

export declare class Marvesk5Error extends Error {
  /** The library's stable number. */
  code: number;
  codeName: string;
  file: string;
  line: number;
  reason: string;
  problems: { line: number; text: string }[];
  warnings: Warning[];
}

export interface Marvesk5 {
  version: string;
  encode(plain: Input, options?: Options): Result;
  decode(coded: Input, options?: Options): Result;
  check(coded: Input, options?: Options): Check;
  info(coded: Input, options?: { name?: string }): Info;
  settings(config?: Input | Settings): Required<Settings> & { meanings: string[]; warnings: Warning[] };
  settingTexts(): SettingText[];
}

export default function createMarvesk5(options?: { wasmBinary?: Uint8Array | ArrayBuffer }): Promise<Marvesk5>;
