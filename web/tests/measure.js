// The page's figures, printed as a table (nothing here passes or fails):
//   load to menu: from the start of navigation to the menu drawn with the game waiting on
//                 it, median of 10 fresh loads in headless Chromium
//   bytes:        what the page transfers from the server in one load
//   search:       the computer's search per corpus board, WebAssembly under node against
//                 native, side by side (best of REPEATS runs a board)
//   renderer CPU: utime + stime of Chromium's renderer processes over 10 s on the menu
//   node web/tests/measure.js BUILD_DIR [REPEATS]
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { serve } = require("./server");
const b = require("./browser");
const { nativeDirOf } = require("./native");

const buildDir = path.resolve(process.argv[2] || "build/web");
const repeats = process.argv[3] || "5";
const median = (xs) => [...xs].sort((p, q) => p - q)[Math.floor(xs.length / 2)];

// CPU seconds (user + system) of a process so far.
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;  // clock ticks; 100 a second on Linux
}

function rendererPids(browserPid) {
  const pids = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
      const ppid = fs.readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ")[1];
      if (cmd.includes("--type=renderer") && Number(ppid) > 0) pids.push(Number(entry));
    } catch (e) { /* gone meanwhile */ }
  }
  // Only this browser's: descendants of its process.
  const parent = (pid) => Number(fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[1]);
  return pids.filter((pid) => {
    for (let p = pid; p > 1; p = parent(p)) if (p === browserPid) return true;
    return false;
  });
}

async function pageFigures() {
  const served = await serve(buildDir);
  const browser = await b.launch();
  const loads = [], bytes = [];
  try {
    for (let i = 0; i < 10; ++i) {
      const page = await browser.newPage();
      await page.setViewport({ width: 500, height: 700 });
      const before = served.stats.bytes;
      await page.goto(served.url);
      await b.waitIdle(page);
      loads.push(await page.evaluate(() => Module.presentedAt));
      bytes.push(served.stats.bytes - before);
      await page.close();
    }
  } finally {
    await b.close(browser);
  }
  // The CPU in a browser of its own with the one page, so that only its renderer counts.
  const idle = await b.launch();
  try {
    const page = (await idle.pages())[0] || await idle.newPage();
    await page.setViewport({ width: 500, height: 700 });
    await page.goto(served.url);
    await b.waitIdle(page);
    await new Promise((r) => setTimeout(r, 1000));
    const pids = rendererPids(idle.process().pid);
    const start = pids.reduce((s, p) => s + cpuSeconds(p), 0);
    const t0 = Date.now();
    await new Promise((r) => setTimeout(r, 10000));
    const used = pids.reduce((s, p) => s + cpuSeconds(p), 0) - start;
    const cpu = (100 * used) / ((Date.now() - t0) / 1000);
    return { loads, bytes, cpu, renderers: pids.length };
  } finally {
    await b.close(idle);
    served.server.close();
  }
}

function searchFigures() {
  const parse = (out) => out.trim().split("\n").map((l) => {
    const [what, time] = l.split("\t");
    return { what, ms: parseFloat(time), kind: what.split(" ")[1] };
  });
  const native = parse(execFileSync(path.join(nativeDirOf(buildDir), "bin", "search_paths"), [repeats], { encoding: "utf8" }));
  const wasm = parse(execFileSync(process.execPath, ["--no-experimental-fetch", path.join(buildDir, "bin", "search_paths.js"), repeats],
                                  { encoding: "utf8", maxBuffer: 1 << 26 }));
  const same = native.every((n, i) => wasm[i] && wasm[i].what === n.what);
  const sum = (xs) => xs.reduce((s, x) => s + x, 0);
  const ratios = native.map((n, i) => wasm[i].ms / Math.max(n.ms, 1e-6));
  const heavy = native.map((n, i) => i).filter((i) => native[i].ms >= 1);
  return {
    boards: native.length, same,
    nativeTotal: sum(native.map((n) => n.ms)), wasmTotal: sum(wasm.map((w) => w.ms)),
    nativeMedian: median(native.map((n) => n.ms)), wasmMedian: median(wasm.map((w) => w.ms)),
    nativeMax: Math.max(...native.map((n) => n.ms)), wasmMax: Math.max(...wasm.map((w) => w.ms)),
    ratioMedian: median(ratios),
    heavy: heavy.length, heavyRatio: heavy.length ? median(heavy.map((i) => ratios[i])) : 0,
  };
}

(async () => {
  const p = await pageFigures();
  const s = searchFigures();
  const f = (x) => x.toFixed(3);
  console.log(`figure                          value                                   aim`);
  console.log(`load to menu drawn, median/10   ${median(p.loads).toFixed(0)} ms (all: ${p.loads.map((x) => x.toFixed(0)).join(" ")})`);
  console.log(`bytes one load transfers        ${median(p.bytes)} (${(median(p.bytes) / 1048576).toFixed(2)} MiB)        under 1.5 MB`);
  console.log(`renderer CPU, menu waiting      ${p.cpu.toFixed(2)} % of a core (${p.renderers} renderer process(es), 10 s)   under 2 %`);
  console.log(`search, ${s.boards} boards, same paths: ${s.same ? "yes" : "NO"}`);
  console.log(`  total ms      native ${f(s.nativeTotal)}   wasm ${f(s.wasmTotal)}   ratio ${(s.wasmTotal / s.nativeTotal).toFixed(2)}   within 3x`);
  console.log(`  median ms     native ${f(s.nativeMedian)}   wasm ${f(s.wasmMedian)}   ratio of medians ${(s.wasmMedian / s.nativeMedian).toFixed(2)}`);
  console.log(`  worst ms      native ${f(s.nativeMax)}   wasm ${f(s.wasmMax)}`);
  console.log(`  per-board ratio wasm/native: median ${s.ratioMedian.toFixed(2)}; on the ${s.heavy} boards of 1 ms or more natively: ${s.heavyRatio.toFixed(2)}`);
})().catch((e) => { console.error(e); process.exit(1); });
