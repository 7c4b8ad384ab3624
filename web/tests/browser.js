// Headless Chromium for the page's tests: found on PATH (or named by KALVORA_CHROMIUM),
// started with a fresh profile and without the background traffic a closed network
// refuses, and helpers that read and click the game's canvas in canvas coordinates.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const W = 500, H = 700;

// The Chromium to drive: KALVORA_CHROMIUM, else the first of the usual names on PATH.
function findChromium() {
  if (process.env.KALVORA_CHROMIUM) return process.env.KALVORA_CHROMIUM;
  const names = ["chromium", "chromium-browser", "google-chrome", "google-chrome-stable"];
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch (e) { /* not here */ }
    }
  }
  throw new Error("no Chromium found on PATH; install it (scripts/install_deps.sh) or set KALVORA_CHROMIUM");
}

// extraArgs: more of Chromium's switches, such as the one key a test's certificate has that
// it may trust.
async function launch(extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-chromium-"));
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--user-data-dir=${profile}`, ...extraArgs,
  ];
  // Chromium's sandbox cannot start as root; a user's run keeps it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  // "--headless" is passed here as it is, so puppeteer is not asked to add its own.
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: false, args });
  browser.profile = profile;
  return browser;
}

async function close(browser) {
  await browser.close();
  fs.rmSync(browser.profile, { recursive: true, force: true });
}

// The canvas as RGB bytes, 3 a pixel, row by row.
async function canvasRgb(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById("kalvora");
    const rgba = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let s = "";
    for (let i = 0; i < rgba.length; i += 4)
      s += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return btoa(s);
  });
  return Buffer.from(b64, "base64");
}

// Where canvas pixel (x, y) is on the page, through the canvas's CSS scaling.
async function toPage(page, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById("kalvora").getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  return { x: r.left + (x + 0.5) * r.width / W, y: r.top + (y + 0.5) * r.height / H };
}

// Waits until the game sits waiting for input: a few input polls in a row with nothing.
async function waitIdle(page, timeout = 30000) {
  await page.waitForFunction(() => (window.Module && Module.idlePolls >= 3) || (window.Module && Module.ended),
                             { timeout, polling: 10 });
}

// A finger's tap on canvas pixel (x, y), at the pixel's centre to a fraction of a CSS pixel.
// Sent through the DevTools protocol as it is: puppeteer's own taps round to whole CSS
// pixels, which puts a tap half a pixel beyond the picture pixel aimed at (one picture pixel
// outward at the picture's own size, more where a picture pixel is under one CSS pixel).
async function tap(page, x, y) {
  const p = await toPage(page, x, y);
  const client = await devtools(page);
  const point = { x: p.x, y: p.y, radiusX: 1, radiusY: 1, force: 1, id: 0 };
  await client.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
  await client.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

// The page's own DevTools session of the tests, opened once: a session that ends takes the
// page's emulated screen (its pixel ratio) with it.
async function devtools(page) {
  if (!page.kalvoraSession) page.kalvoraSession = await page.target().createCDPSession();
  return page.kalvoraSession;
}

async function click(page, x, y, button = "left") {
  const p = await toPage(page, x, y);
  await page.mouse.click(p.x, p.y, { button });
}

module.exports = { W, H, launch, close, canvasRgb, toPage, waitIdle, click, tap, devtools };
