// Where the native programs the page's tests run (the headless game, the server, the
// checking programs of tools/) are: the native tree the web build took its glyph baker
// from, as its CMake cache records it (<build>/native unless the build was configured with
// KALVORA_NATIVE_BUILD), unless KALVORA_NATIVE_DIR names another.
"use strict";
const fs = require("fs");
const path = require("path");

function nativeDirOf(buildDir) {
  if (process.env.KALVORA_NATIVE_DIR) return path.resolve(process.env.KALVORA_NATIVE_DIR);
  try {
    const cache = fs.readFileSync(path.join(buildDir, "CMakeCache.txt"), "utf8");
    const m = /^KALVORA_NATIVE_DIR:INTERNAL=(.*)$/m.exec(cache);
    if (m && m[1]) return m[1];
  } catch (e) {
    if (e.code !== "ENOENT") throw e;
  }
  return path.join(buildDir, "native");
}

module.exports = { nativeDirOf };
