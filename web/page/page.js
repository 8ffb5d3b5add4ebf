// The page: the controls, the worker that runs the WebAssembly, and the messages worded as the
// command line words them. Nothing is sent anywhere and nothing is stored.
/* global mv5Worker, MV5_EXAMPLE */
"use strict";

const LARGEST = 64 * 1024 * 1024;  // bytes: the largest file the page takes
const $ = (id) => document.getElementById(id);

// ---- The worker: made from the script the page loaded, so that it also runs from a folder.
const worker = new Worker(URL.createObjectURL(
    new Blob(["(" + mv5Worker.toString() + ")()"], { type: "text/javascript" })));
let nextId = 0;
const waiting = new Map();
worker.onmessage = (event) => {
  const { id, result } = event.data;
  waiting.get(id)(result);
  waiting.delete(id);
};
function call(name, data, request) {
  return new Promise((resolve) => {
    const id = ++nextId;
    waiting.set(id, resolve);
    worker.postMessage({ id, call: name, data, request });
  });
}

// ---- What was chosen
const chosen = { input: null, config: null, keys: null };  // { name, bytes }

function sizeText(n) {
  if (n < 1024) return n + " bytes";
  if (n < 1024 * 1024) return (n / 1024).toFixed(1) + " KiB";
  return (n / 1024 / 1024).toFixed(1) + " MiB";
}

async function take(file, slot, about) {
  chosen[slot] = null;
  if (!file) return;
  if (file.size > LARGEST) {
    if (about) about.textContent = `'${file.name}' is ${sizeText(file.size)}: the largest file this page takes is ${sizeText(LARGEST)}. Use the command line for it.`;
    return;
  }
  chosen[slot] = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
  if (about) about.textContent = `'${file.name}', ${sizeText(file.size)}.`;
}

$("largest").textContent = sizeText(LARGEST);
$("file").addEventListener("change", (e) => take(e.target.files[0], "input", $("file-about")));
$("config").addEventListener("change", (e) => take(e.target.files[0], "config", $("config-about")));
$("keys-file").addEventListener("change", (e) => take(e.target.files[0], "keys", $("keys-about")));

const drop = $("drop");
drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  if (e.dataTransfer.files.length) take(e.dataTransfer.files[0], "input", $("file-about"));
});

const encoder = new TextEncoder();
$("example").addEventListener("click", () => {
  chosen.input = { name: MV5_EXAMPLE.name, bytes: encoder.encode(MV5_EXAMPLE.plain) };
  chosen.config = { name: "CONFIG.MV5", bytes: encoder.encode(MV5_EXAMPLE.config) };
  chosen.keys = { name: "keys.txt", bytes: encoder.encode(MV5_EXAMPLE.keys) };
  $("config-about").textContent = "The bundled example's CONFIG.MV5.";
  $("keys-about").textContent = "The bundled example's keys.txt.";
  document.querySelector("input[name=settings-from][value=file]").checked = true;
  document.querySelector("input[name=keys-from][value=file]").checked = true;
  showChoices();
  $("file-about").textContent = `The bundled example '${MV5_EXAMPLE.name}', ${sizeText(chosen.input.bytes.length)}, with its CONFIG.MV5 and keys.txt.`;
  showMeanings();
});

const from = (name) => document.querySelector(`input[name=${name}]:checked`).value;
function showChoices() {
  const settingsFile = from("settings-from") === "file";
  $("config-pick").hidden = !settingsFile;
  $("settings-form").hidden = settingsFile;
  const keysFile = from("keys-from") === "file";
  $("keys-pick").hidden = !keysFile;
  $("keys-typed-row").hidden = keysFile;
}
for (const r of document.querySelectorAll("input[type=radio]")) {
  r.addEventListener("change", () => { showChoices(); showMeanings(); });
}
$("keys-show").addEventListener("change", (e) => {
  $("keys-typed").classList.toggle("hidden-text", !e.target.checked);
});

// ---- The settings form, explained as the setup tool explains each line
const FIELDS = { 1: "kind", 3: "transpose", 4: "lowCode", 5: "highCode", 6: "header", 7: "hashCheck", 8: "reshuffle" };

async function buildSettingsForm() {
  const { texts, version } = await call("texts");
  $("version").textContent = version;
  const defaults = (await call("settings", null, {})).settings;
  const box = $("settings-form");
  for (const t of texts) {
    const field = FIELDS[t.line];
    if (!field) continue;  // the classic dialogue's own lines
    const row = document.createElement("div");
    row.className = "setting";
    const id = "s-" + field;
    const label = document.createElement("label");
    label.htmlFor = id;
    label.textContent = `${t.line}. ${t.name}`;
    const input = document.createElement("input");
    input.id = id;
    input.dataset.field = field;
    if (t.flag) {
      input.type = "checkbox";
      input.checked = defaults[field];
    } else {
      input.type = "number";
      input.step = "1";
      input.value = defaults[field];
    }
    input.setAttribute("aria-describedby", id + "-explain " + id + "-meaning");
    input.addEventListener("input", showMeanings);
    const control = document.createElement("div");
    control.append(input);
    const explain = document.createElement("p");
    explain.className = "explain";
    explain.id = id + "-explain";
    explain.textContent = t.explanation;
    const meaning = document.createElement("p");
    meaning.className = "meaning";
    meaning.id = id + "-meaning";
    meaning.dataset.line = t.line;
    row.append(label, control, explain, meaning);
    box.append(row);
  }
}

function formSettings() {
  const s = {};
  for (const input of $("settings-form").querySelectorAll("input")) {
    const f = input.dataset.field;
    s[f] = input.type === "checkbox" ? input.checked : Number.parseInt(input.value, 10);
    if (input.type !== "checkbox" && !Number.isInteger(s[f])) s[f] = -1000;  // refused below
  }
  return s;
}

function settingsRequest(r) {
  if (from("settings-from") === "file") {
    if (chosen.config) {
      r.config = chosen.config.bytes;
      r.configName = chosen.config.name;
    }
  } else {
    r.settings = formSettings();
  }
  return r;
}

async function showMeanings() {
  if (from("settings-from") !== "form") return;
  const result = await call("settings", null, settingsRequest({}));
  for (const p of $("settings-form").querySelectorAll(".meaning")) {
    p.textContent = result.error ? "" : result.meanings[Number(p.dataset.line) - 1];
  }
  if (result.error) {
    const first = $("settings-form").querySelector(".meaning");
    if (first) first.textContent = result.error.message;
  }
}

// ---- Keys typed: whole numbers, one a line or separated by blanks
function typedKeys() {
  const words = $("keys-typed").value.split(/\s+/).filter((w) => w !== "");
  const keys = [];
  for (const w of words) {
    const n = /^[+-]?\d{1,10}$/.test(w) ? Number(w) : NaN;
    if (!Number.isInteger(n) || n < -2147483648 || n > 2147483647) {
      return { error: `keys: '${w}' is not a whole number from -2147483648 to 2147483647` };
    }
    keys.push(n);
  }
  return { keys };
}

// ---- Runs
const messages = $("messages");
function say(kind, text) {
  const li = document.createElement("li");
  li.className = kind;
  li.textContent = kind === "result" ? text : `marvesk5: ${kind}: ${text}`;
  messages.append(li);
}

// The output named as the command line names it: ".mv5" added, or taken off (".txt" added to a
// name without it).
function outputName(mode, name) {
  if (mode === "encode") return name + ".mv5";
  return /.\.mv5$/i.test(name) ? name.slice(0, -4) : name + ".txt";
}

let lastUrl = null;
function offer(bytes, name) {
  if (lastUrl) URL.revokeObjectURL(lastUrl);
  lastUrl = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  const a = $("download");
  a.href = lastUrl;
  a.download = name;
  a.textContent = `Download ${name} (${sizeText(bytes.length)})`;
  $("download-row").hidden = false;
}

const decoder = new TextDecoder("utf-8", { fatal: true });
function show(bytes) {
  const pre = $("shown");
  const part = bytes.subarray(0, 256 * 1024);
  try {
    pre.textContent = decoder.decode(part) + (part.length < bytes.length ? "\n…" : "");
    pre.hidden = false;
  } catch {
    pre.hidden = true;  // not text
  }
}

const buttons = ["encode", "decode", "check", "info"].map((id) => $(id));
async function run(mode) {
  messages.textContent = "";
  $("download-row").hidden = true;
  $("shown").hidden = true;
  if (!chosen.input) {
    say("error", "choose a file first");
    $("status").textContent = "Nothing done.";
    return;
  }
  const request = { name: chosen.input.name };
  if (mode !== "info") {
    settingsRequest(request);
    if (from("settings-from") === "file" && !chosen.config) {
      say("error", "choose a CONFIG.MV5 file, or use the settings of the form");
      return;
    }
    if (from("keys-from") === "file") {
      if (!chosen.keys) {
        say("error", "choose a key file, or type the keys");
        return;
      }
      request.keyFile = chosen.keys.bytes;
      request.keysName = chosen.keys.name;
    } else {
      const typed = typedKeys();
      if (typed.error) {
        say("error", typed.error);
        return;
      }
      request.keyList = typed.keys;
    }
  }
  for (const b of buttons) b.disabled = true;
  $("status").textContent = `${mode[0].toUpperCase() + mode.slice(1)}: working on '${chosen.input.name}'…`;
  const result = await call(mode, chosen.input.bytes, request);
  for (const b of buttons) b.disabled = false;
  for (const n of result.notices || []) say("notice", n);
  for (const w of result.warnings || []) say("warning", w.text);
  if (result.error) {
    say("error", result.error.message);
    $("status").textContent = "Refused: nothing was made.";
    return;
  }
  if (mode === "encode" || mode === "decode") {
    const name = outputName(mode, chosen.input.name);
    offer(result.data, name);
    show(result.data);
    $("status").textContent = `${mode === "encode" ? "Encoded" : "Decoded"}: ${name} is ready.`;
  } else if (mode === "check") {
    say("result", `'${chosen.input.name}': ${result.text}`);
    $("status").textContent = `Checked: ${result.verdict}.`;
  } else {
    $("shown").textContent = result.report;
    $("shown").hidden = false;
    say("result", result.summary);
    $("status").textContent = "Looked at without keys.";
  }
}
for (const b of buttons) b.addEventListener("click", () => run(b.id));

buildSettingsForm().then(() => {
  showChoices();
  showMeanings();
  $("status").textContent = "Ready.";
});
