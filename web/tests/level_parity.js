// Every computer level's turn, WebAssembly under node against native, on boards of the
// benchmark corpus: tools/level_turns of both builds, run side by side, their lines compared
// with the times (after the tab) left out. The page's tests use it on a fixed spread of
// boards a level; run by itself it compares the whole corpus for every level (or the named
// ones) and prints, a level a line, the boards compared, how many were the same and the
// time each build took:
//   node web/tests/level_parity.js BUILD_DIR [LEVEL...]
// It exits with 1 when any board's turn differs, after listing the first differences.
"use strict";
const { execFile } = require("child_process");
const fs = require("fs");
const path = require("path");
const { nativeDirOf } = require("./native");

const sourceDir = path.resolve(__dirname, "..", "..");

// The levels' names, weakest first, as ai/computer_levels.h lists them.
function levelNames() {
  const header = fs.readFileSync(path.join(sourceDir, "ai", "computer_levels.h"), "utf8");
  const table = header.slice(header.indexOf("COMPUTER_LEVELS[]"));
  const names = [...table.slice(0, table.indexOf("};")).matchAll(/\{computer_level::\w+,\s*"(\w+)"\}/g)].map((m) => m[1]);
  if (names.length === 0) throw new Error("no levels found in ai/computer_levels.h");
  return names;
}

// The boards of bench/boards/corpus.txt, as their lines give them (comments and blank lines
// left out), in the order the check programs take them.
function corpusBoards() {
  return fs.readFileSync(path.join(sourceDir, "bench", "boards", "corpus.txt"), "utf8").split("\n")
    .map((l) => l.replace(/#.*/, "").trim()).filter((l) => l !== "");
}

// Runs a program; resolves to its lines, each cut at the tab, and the wall-clock seconds it took.
function runLines(file, args) {
  const start = process.hrtime.bigint();
  return new Promise((resolve, reject) => {
    execFile(file, args, { encoding: "utf8", maxBuffer: 64 << 20 }, (e, out) => {
      if (e) return reject(e);
      const lines = out.trim() === "" ? [] : out.trim().split("\n").map((l) => l.split("\t")[0]);
      resolve({ lines, seconds: Number(process.hrtime.bigint() - start) / 1e9 });
    });
  });
}

// level_turns of the native tree and of the web build, side by side, with the same arguments
// after the level's name; resolves to { native, wasm }, each { lines, seconds }.
async function levelTurns(buildDir, level, args = []) {
  const native = path.join(nativeDirOf(buildDir), "bin", "level_turns");
  const wasm = path.join(buildDir, "bin", "level_turns.js");
  const [n, w] = await Promise.all([
    runLines(native, [level, ...args]),
    runLines(process.execPath, ["--no-experimental-fetch", wasm, level, ...args]),
  ]);
  return { native: n, wasm: w };
}

// What is wrong with the two builds' lines for the boards `indices` of the corpus `boards`:
// a list of sentences, empty when every board has its line, in order, the same in both.
function differences(native, wasm, indices, boards) {
  const found = [];
  const kind = (i) => boards[i].split(/\s+/)[0];
  for (let k = 0; k < indices.length; ++k) {
    const i = indices[k], want = `${i} ${kind(i)} `;
    if (native[k] === undefined || !native[k].startsWith(want)) {
      found.push(`board ${i}: the native line is "${native[k]}", not one for that board`);
    } else if (wasm[k] !== native[k]) {
      found.push(`board ${i} (${boards[i]}): WebAssembly "${wasm[k]}", native "${native[k]}"`);
    }
  }
  for (const [name, lines] of [["native", native], ["WebAssembly", wasm]]) {
    if (lines.length > indices.length) found.push(`${name} printed ${lines.length} lines for ${indices.length} boards`);
  }
  return found;
}

// The boards `level_turns LEVEL --spread count` takes: the middle of each of count equal
// slices of the corpus.
function spreadIndices(count, size) {
  const n = Math.min(count, size);
  return Array.from({ length: n }, (_, k) => Math.floor(((2 * k + 1) * size) / (2 * n)));
}

module.exports = { levelNames, corpusBoards, levelTurns, differences, spreadIndices };

if (require.main === module) {
  (async () => {
    const buildDir = path.resolve(process.argv[2] || "build/web");
    const levels = process.argv.length > 3 ? process.argv.slice(3) : levelNames();
    const boards = corpusBoards();
    const all = boards.map((_, i) => i);
    let failed = false;
    for (const level of levels) {
      const { native, wasm } = await levelTurns(buildDir, level);
      const wrong = differences(native.lines, wasm.lines, all, boards);
      const same = native.lines.filter((l, k) => wasm.lines[k] === l).length;
      console.log(`${level}: ${boards.length} boards, ${same} the same, ${wrong.length ? "DIFFERENT" : "all identical"}; ` +
                  `native ${native.seconds.toFixed(1)} s, WebAssembly ${wasm.seconds.toFixed(1)} s`);
      for (const w of wrong.slice(0, 10)) console.log(`  ${w}`);
      if (wrong.length) failed = true;
    }
    process.exit(failed ? 1 : 0);
  })().catch((e) => {
    console.error(e);
    process.exit(2);
  });
}
