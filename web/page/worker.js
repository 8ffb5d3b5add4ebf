// The page's worker: the WebAssembly's calls, away from the page so that a large file does not
// freeze it. Runs after marvesk5_single.js, which defines createMarvesk5Core.
/* global createMarvesk5Core */
"use strict";
const ready = createMarvesk5Core();
self.onmessage = async (event) => {
  const { id, call, data, request } = event.data;
  let result;
  try {
    const core = await ready;
    if (call === "texts") {
      result = { texts: core.settingTexts(), version: core.version() };
    } else if (call === "settings") {
      result = core.settings(request);
    } else {
      result = core.run(call, data, request);
    }
  } catch (e) {
    result = { error: { code: 90, message: "unexpected failure: " + e, problems: [] }, warnings: [] };
  }
  self.postMessage({ id, result }, result.data ? [result.data.buffer] : []);
};
