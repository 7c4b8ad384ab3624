// The page's tests in headless Chromium, over the built page served from 127.0.0.1:
// the screens played with clicks, keys and touches like a player, each checkpoint compared
// pixel for pixel with the headless desktop program given the same input, and the search
// and every computer level compiled to WebAssembly compared with the native ones on the
// benchmark corpus.
//   node web/tests/run.js BUILD_DIR [TEST_NAME_SUBSTRING]
// BUILD_DIR is the web build (build/web); the desktop programs are in the native tree it
// was built with (native.js: <BUILD_DIR>/native, or the tree KALVORA_NATIVE_BUILD named,
// or KALVORA_NATIVE_DIR).
// A failing comparison writes <BUILD_DIR>/test-pictures/<name>-{page,desktop,diff}.png.
// The page is served as it is deployed: the build installed into a folder of its own.
"use strict";
const assert = require("assert");
const { execFileSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { serve } = require("./server");
const { nativeDirOf } = require("./native");
const parity = require("./level_parity");
const b = require("./browser");
const pic = require("./pictures");
const { COLOURS } = pic;

const buildDir = path.resolve(process.argv[2] || "build/web");
const only = process.argv[3] || "";
const nativeDir = nativeDirOf(buildDir);
const headlessBin = process.env.KALVORA_HEADLESS || path.join(nativeDir, "bin", "kalvora_headless");
const picturesDir = path.join(buildDir, "test-pictures");

// Menu choices (inside their boxes), the pitch's points and the texts' boxes.
const PVP = [250, 150], PVC = [250, 270], HELP = [250, 390], EXIT = [250, 510];
const UNDO = [330, 60];
const CENTRE = [250, 350];
const TOP_LABEL = [51, 61], BOTTOM_LABEL = [51, 621];
const BANNER = [111, 301];
const CELL = 50, BALL_RADIUS = 5;
const COMPUTER_LINE = [250, 570];  // the menu's line naming the computer "PvC" plays
const STARTS_LINE = [250, 590];    // the line under it: "You start" or "Computer starts"
const WORDS_LINE = [250, 676];     // "Click for the rules in words", at the rules screen's bottom
const YES = [151, 170];            // a corner of the leave box's "Yes"
// Keys as the page is given them (puppeteer's names) and as the desktop script types them.
const KEY = {
  escape: { name: "Escape", code: 27 }, backspace: { name: "Backspace", code: 8 },
  n: { name: "n", code: 110 }, y: { name: "y", code: 121 }, c: { name: "c", code: 99 },
  w: { name: "w", code: 119 }, x: { name: "x", code: 120 }, digit2: { name: "2", code: 50 },
  h: { name: "h", code: 104 }, t: { name: "t", code: 116 }, r: { name: "r", code: 114 },
  m: { name: "m", code: 109 },
  right: { name: "ArrowRight", code: 0xF703 }, end: { name: "End", code: 0xF72B },
};
// The match screen's "Hint" and "Back" boxes, and the "Play again" line under a banner.
const HINT = [392, 23], BACK = [463, 23], PLAY_AGAIN = [250, 380];
const STORAGE_KEY = "kalvora.settings";
const RECORD_KEY = "kalvora.record";

// What the headless desktop program shows at each "picture" step of a script, started with
// the given command-line arguments.
function desktopPictures(steps, args = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-desktop-"));
  const script = [];
  const files = {};
  for (const s of steps) {
    if (s.pageOnly) continue;
    // A step given in a banner's pause arrives at a virtual time within it on the desktop
    // (an event waiting for a poll would only come in the menu after it).
    const at = s.at !== undefined ? `@${s.at} ` : "";
    if (s.click) script.push(`${at}click ${s.click[0]} ${s.click[1]}`);
    else if (s.tap) script.push(`${at}tap ${s.tap[0]} ${s.tap[1]}`);
    else if (s.key !== undefined) script.push(`${at}key ${s.key.code}`);
    else if (s.picture) {
      files[s.picture] = path.join(dir, `${s.picture}.ppm`);
      script.push(`picture ${files[s.picture]}`);
    }
  }
  script.push("close");
  // From a directory without a board file, so it reads the copy installed beside it, and
  // with no settings file (the classic computer unless args choose), as a fresh page has.
  execFileSync(headlessBin, args, { cwd: dir, env: { ...process.env, KALVORA_SCRIPT: script.join("; "),
                                                     XDG_CONFIG_HOME: path.join(dir, "config"),
                                                     XDG_STATE_HOME: path.join(dir, "state") },
                                  stdio: ["ignore", "ignore", "inherit"], timeout: 60000 });
  const pictures = {};
  for (const [name, file] of Object.entries(files)) pictures[name] = pic.readPpm(file);
  fs.rmSync(dir, { recursive: true, force: true });
  return pictures;
}

function expectSame(name, page, desktop) {
  const d = pic.compare(page, desktop);
  if (d.count === 0) return;
  pic.writePng(path.join(picturesDir, `${name}-page.png`), page);
  pic.writePng(path.join(picturesDir, `${name}-desktop.png`), desktop);
  pic.writePng(path.join(picturesDir, `${name}-diff.png`), pic.differenceImage(page, desktop));
  assert.fail(`${name}: ${d.count} pixels differ from the desktop's, within (${d.left},${d.top})-(${d.right},${d.bottom});` +
              ` pictures in ${picturesDir}/${name}-*.png`);
}

// The arguments the page gives the game for online matches: the server it came from.
function serverArgs(server) { return ["--server", `ws://${new URL(server.url).host}/play`]; }

function expectColour(rgb, [x, y], colour, what) {
  const got = pic.rgbAt(rgb, x, y);
  assert.strictEqual(got.toString(16).padStart(6, "0"), COLOURS[colour].toString(16).padStart(6, "0"),
                     `${what}: pixel (${x}, ${y}) should be ${colour}`);
}

// The ball at a point: a pixel inside it (radius 5) but off the dot (radius 3) and off
// vertical trails.
function ballAt([x, y]) { return [x + 4, y]; }

// Plays steps in the page as a player would, waiting before each for the game to wait for
// input, as the desktop script's events arrive; a "picture" step compares the canvas with
// the desktop's, and a "check" step looks at the canvas itself; a "pageOnly" step is input
// the desktop program is not given (the page must ignore it). The first `done` steps
// were played in the page already: only the desktop program is given them. A step with
// `at` is given during a result banner: the page waits for the banner instead of for a
// poll; a step with `hint` waits, after its input, for the hint's trail on the page.
async function play(page, name, steps, done = 0, args = []) {
  const desktop = desktopPictures(steps, args);
  for (const s of steps.slice(done)) {
    if (s.resize) {
      await page.setViewport({ ...s.resize });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      continue;
    }
    if (s.at !== undefined) await waitForColour(page, BANNER, COLOURS.RED);
    else await b.waitIdle(page);
    if (s.click) await b.click(page, s.click[0], s.click[1], s.button);
    else if (s.tap) await b.tap(page, s.tap[0], s.tap[1]);
    else if (s.key) await page.keyboard.press(s.key.name);
    else if (s.picture) expectSame(`${name}-${s.picture}`, await b.canvasRgb(page), desktop[s.picture]);
    else if (s.check) await s.check(await b.canvasRgb(page));
    if (s.hint) await waitForAnyColour(page, COLOURS.LIGHT_CYAN);
  }
}

// Waits until the canvas pixel (x, y) is of the colour (0xRRGGBB).
async function waitForColour(page, [x, y], rgb) {
  await page.waitForFunction(([x, y, rgb]) => {
    const d = document.getElementById("kalvora").getContext("2d").getImageData(x, y, 1, 1).data;
    return ((d[0] << 16) | (d[1] << 8) | d[2]) === rgb;
  }, { polling: 5, timeout: 10000 }, [x, y, rgb]);
}

// Waits until some pixel of the canvas is of the colour.
async function waitForAnyColour(page, rgb) {
  await page.waitForFunction((rgb) => {
    const d = document.getElementById("kalvora").getContext("2d").getImageData(0, 0, 500, 700).data;
    for (let i = 0; i < d.length; i += 4) if (((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]) === rgb) return true;
    return false;
  }, { polling: 20, timeout: 15000 }, rgb);
}

// A page of the game; it starts with no record of results (as the desktop pictures it is
// compared with do) unless `keepRecord`, and keeps its record over reloads only then.
async function openGame(browser, server, viewport = { width: 500, height: 700 }, query = "", keepRecord = false) {
  const page = await browser.newPage();
  // Every new document, the blank one a viewport change may make too, which has no storage.
  if (!keepRecord)
    await page.evaluateOnNewDocument((k) => {
      try { localStorage.removeItem(k); } catch (e) { /* a document without storage */ }
    }, RECORD_KEY);
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  page.outside = [];
  page.on("request", (r) => { if (!r.url().startsWith(server.origin) && !r.url().startsWith("data:")) page.outside.push(r.url()); });
  await page.setViewport(viewport);
  await page.goto(server.url + query);
  await b.waitIdle(page);
  return page;
}

const PVP_STEPS = [
  { click: PVP },
  { picture: "kick-off" },
  { check: (rgb) => {
    expectColour(rgb, ballAt(CENTRE), "NEAR_WHITE", "the ball on the centre");
    expectColour(rgb, TOP_LABEL, "SEA_GREEN", "the top side to move");
    expectColour(rgb, [250, 300], "PINK", "the point above marked reachable");
  } },
  // Top: up one (a new point, the turn ends). Bottom: down and right (new again).
  { click: [250, 300] },
  { picture: "one-step" },
  { check: (rgb) => {
    expectColour(rgb, ballAt([250, 300]), "NEAR_WHITE", "the ball one up");
    // The top side's step stays marked in yellow until the bottom side's first step.
    expectColour(rgb, [250, 325], "YELLOW", "the trail of the other side's last turn");
    expectColour(rgb, BOTTOM_LABEL, "SEA_GREEN", "the bottom side to move");
  } },
  { click: [300, 350], button: "right" },  // the right button plays as the left does
  // Top: left, onto the touched centre, so the turn goes on; then "Undo" takes it back.
  { click: [250, 350] },
  { picture: "on-touched-point" },
  { check: (rgb) => {
    expectColour(rgb, ballAt(CENTRE), "NEAR_WHITE", "the ball back on the centre, still top's turn");
    expectColour(rgb, [275, 350], "NEAR_WHITE", "the trail of the third step");
    expectColour(rgb, TOP_LABEL, "SEA_GREEN", "the top side still to move");
  } },
  { click: UNDO },
  { picture: "undone" },
  { check: (rgb) => {
    expectColour(rgb, ballAt([300, 350]), "NEAR_WHITE", "the ball back where the step started");
    assert.notStrictEqual(pic.rgbAt(rgb, 275, 350), COLOURS.NEAR_WHITE, "the undone step's trail is gone");
  } },
];

const tests = {
  async "menu: its pixels, the page's title, no scroll bars, nothing from outside"(browser, server) {
    const page = await openGame(browser, server);
    await play(page, "menu", [
      { click: EXIT, button: "middle", pageOnly: true },  // only left and right count
      { picture: "menu" },
      { check: (rgb) => {
        expectColour(rgb, [5, 5], "SLATE", "the background");
        expectColour(rgb, [480, 690], "SLATE", "the background");
        for (const corner of [[160, 120], [160, 240], [150, 360], [160, 480]])
          expectColour(rgb, corner, "SEA_GREEN", "a choice's box");
      } },
    ]);
    assert.notStrictEqual(await page.evaluate(() => Module.ended), true, "the middle button chose \"Exit\"");
    // Waiting on the menu draws nothing more: the picture is put on the canvas only when
    // a pixel has changed.
    const drawn = await page.evaluate(() => Module.presents);
    await page.waitForFunction(() => Module.idlePolls >= 8, { polling: 20 });
    assert.strictEqual(await page.evaluate(() => Module.presents), drawn, "the unchanged menu was presented again");
    assert.strictEqual(await page.title(), "Kalvora!");
    const scroll = await page.evaluate(() => ({
      sw: document.documentElement.scrollWidth, sh: document.documentElement.scrollHeight,
      w: window.innerWidth, h: window.innerHeight }));
    assert.ok(scroll.sw <= scroll.w && scroll.sh <= scroll.h, `the page scrolls: ${JSON.stringify(scroll)}`);
    assert.deepStrictEqual(page.outside, [], "requests beyond the page's own server");
    assert.deepStrictEqual(page.errors, []);
  },

  async "two players: steps with marks and trail, a step onto a touched point, Undo"(browser, server) {
    const page = await openGame(browser, server);
    await play(page, "pvp", PVP_STEPS);
    assert.deepStrictEqual(page.errors, []);
  },

  async "two players: a match to a goal, the banner, the menu again after its pause"(browser, server) {
    const page = await openGame(browser, server);
    const steps = [{ click: PVP }];
    for (const y of [300, 250, 200, 150, 100]) steps.push({ click: [250, y] });
    steps.push({ picture: "before-goal" });
    await play(page, "goal", steps);
    await b.waitIdle(page);
    await b.click(page, 250, 50);
    const shown = await page.waitForFunction(() => {
      const d = document.getElementById("kalvora").getContext("2d").getImageData(111, 301, 1, 1).data;
      return d[0] === 255 && d[1] === 0 && d[2] === 0 ? performance.now() : 0;
    }, { polling: 5, timeout: 10000 });
    const bannerAt = await shown.jsonValue();
    await b.waitIdle(page, 15000);
    const menuAt = await page.evaluate(() => performance.now());
    console.log(`    banner on screen for ${(menuAt - bannerAt).toFixed(0)} ms before the menu waited again`);
    // How long the banner stood is printed, not asserted: the pause itself is tested on the
    // headless clock, and wall time in a browser on a shared machine proves nothing.
    await play(page, "goal", [...steps, { click: [250, 50] }, { picture: "menu-after" }], steps.length + 1);
  },

  async "against the computer: its reply drawn one step at a time"(browser, server) {
    // Human steps after which the computer has answered; after the last one its reply is
    // a path of several steps (this board's search gives four).
    const human = [[200, 400], [250, 300], [200, 300], [350, 200], [250, 200]];
    const steps = [{ click: PVC }];
    for (const p of human.slice(0, -1)) steps.push({ click: p });
    steps.push({ picture: "before-reply" });
    const page = await openGame(browser, server);
    await play(page, "pvc", steps);
    await page.evaluate(() => { Module.frames = []; Module.keepFrames = true; });
    await b.click(page, ...human[human.length - 1]);
    await page.waitForFunction(() => Module.frames.length > 0, { polling: 10 });
    await b.waitIdle(page);
    const frames = await page.evaluate(() => {
      Module.keepFrames = false;
      return Module.frames.map((f) => {
        let s = "";
        for (let i = 0; i < f.rgba.length; i += 4) s += String.fromCharCode(f.rgba[i], f.rgba[i + 1], f.rgba[i + 2]);
        return { t: f.t, rgb: btoa(s) };
      });
    });
    // The first picture holds the human's step and the computer's first; each later one
    // but the last (the human's turn again) adds one step: a change within one cell.
    const rgbs = frames.map((f) => Buffer.from(f.rgb, "base64"));
    const gaps = [];
    for (let i = 1; i < frames.length; ++i) gaps.push(Math.round(frames[i].t - frames[i - 1].t));
    console.log(`    ${frames.length} pictures, ${JSON.stringify(gaps)} ms apart`);
    assert.ok(frames.length >= 4, `the reply was not drawn step by step: ${frames.length} pictures`);
    for (let i = 1; i < frames.length - 1; ++i) {
      const d = pic.compare(rgbs[i], rgbs[i - 1]);
      const box = CELL + 2 * BALL_RADIUS + 2;
      assert.ok(d.count > 0 && d.right - d.left <= box && d.bottom - d.top <= box,
                `picture ${i} of the reply changes more than one step: ${JSON.stringify(d)}`);
    }
    // The gaps between the pictures are printed, not asserted (the 400 ms pause after each
    // step is tested on the headless clock).
    await play(page, "pvc", [...steps, { click: human[human.length - 1] }, { picture: "after-reply" }],
               steps.length + 1);
  },

  async "rules: the texts and examples as on the desktop, animating, and a typed key brings the menu back"(browser, server) {
    const page = await openGame(browser, server);
    // The desktop program's picture is taken at its third check for a key: the examples'
    // third stage of their first round, which the page shows as its third picture after
    // the menu's (and again every three pictures, each round).
    const desktop = desktopPictures([{ click: HELP }, { picture: "stage-3" }, { key: { code: 120 } }, { picture: "menu" }]);
    const menuPresents = await page.evaluate(() => Module.presents);
    await b.click(page, ...HELP);
    let rgb = null;
    for (let target = menuPresents + 3; !rgb; target += 3) {
      await page.waitForFunction((n) => Module.presents >= n, { polling: 10, timeout: 15000 }, target);
      const shot = await b.canvasRgb(page);
      if (await page.evaluate(() => Module.presents) === target) rgb = shot;  // else taken a picture late
    }
    expectSame("rules-stage-3", rgb, desktop["stage-3"]);
    // The examples go on moving with no input.
    const shown = await page.evaluate(() => Module.presents);
    await page.waitForFunction((n) => Module.presents > n, { polling: 50, timeout: 15000 }, shown);
    await page.keyboard.press("x");
    await b.waitIdle(page, 15000);
    expectSame("rules-menu-after", await b.canvasRgb(page), desktop.menu);
  },

  async "keys: Enter, Escape, Backspace, Tab and a letter end the rules screen; Shift alone does not"(browser, server) {
    const page = await openGame(browser, server);
    const menu = await desktopMenu();
    for (const key of ["Enter", "Escape", "Backspace", "Tab", "q"]) {
      const atMenu = await page.evaluate(() => Module.presents);
      await b.click(page, ...HELP);
      await page.waitForFunction((n) => Module.presents > n, { polling: 10 }, atMenu);  // the rules are up
      if (key === "Enter") {
        // A key that types nothing: the screen must still be there a whole round of its
        // key checks later (three pictures).
        const shown = await page.evaluate(() => Module.presents);
        await page.keyboard.press("Shift");
        await page.waitForFunction((n) => Module.presents >= n + 3, { polling: 50, timeout: 15000 }, shown);
        assert.ok(pic.compare(await b.canvasRgb(page), menu).count > 1000, "Shift ended the rules screen");
      }
      await page.keyboard.press(key);
      await b.waitIdle(page, 15000);
      expectSame(`keys-${key}`, await b.canvasRgb(page), menu);
    }
  },

  async "Exit ends the game and the page says so and how to play again"(browser, server) {
    const page = await openGame(browser, server);
    await b.click(page, ...EXIT);
    await page.waitForFunction(() => Module.ended === true, { polling: 10, timeout: 10000 });
    const shown = await page.evaluate(() => ({
      canvas: getComputedStyle(document.getElementById("kalvora")).display,
      text: document.getElementById("ended").innerText,
      visible: getComputedStyle(document.getElementById("ended")).display }));
    assert.strictEqual(shown.canvas, "none");
    assert.strictEqual(shown.visible, "block");
    assert.match(shown.text, /has ended/);
    assert.match(shown.text, /reload/i);
    await Promise.all([page.waitForNavigation(), page.click("#again")]);
    await b.waitIdle(page);
    expectSame("exit-menu-again", await b.canvasRgb(page), await desktopMenu());
  },

  async "strong computer: ?computer=strong answers as the desktop's --computer=strong, and no link is left"(browser, server) {
    const steps = [{ click: PVC }, { click: [300, 300] }, { picture: "answer" }];
    // The two computers answer this first step (up and right) differently, so the picture
    // shows which one played; straight up they answer alike.
    const classic = desktopPictures(steps).answer, strong = desktopPictures(steps, ["--computer=strong"]).answer;
    assert.ok(pic.compare(classic, strong).count > 0, "both computers answer alike here: nothing to tell them apart");
    const page = await openGame(browser, server, undefined, "?computer=strong");
    assert.deepStrictEqual(await page.evaluate(() => Module.arguments), ["--computer=strong", ...serverArgs(server)]);
    assert.strictEqual(await page.evaluate(() => document.querySelectorAll("a").length), 0, "the corner link is gone");
    await play(page, "strong", steps, 0, ["--computer=strong"]);
    assert.deepStrictEqual(page.errors, []);
    // Every level's name goes to the game as its option.
    for (const level of ["beginner", "easy", "classic", "hard"]) {
      const chosen = await openGame(browser, server, undefined, "?computer=" + level);
      assert.deepStrictEqual(await chosen.evaluate(() => Module.arguments), ["--computer=" + level, ...serverArgs(server)]);
      await chosen.close();
    }
    // Without the parameter, or with one the game does not know, the classic computer plays.
    for (const query of ["", "?computer=grandmaster"]) {
      const plain = await openGame(browser, server, undefined, query);
      assert.deepStrictEqual(await plain.evaluate(() => Module.arguments), serverArgs(server), query);
      if (query === "") await play(plain, "classic", steps);
      await plain.close();
    }
  },

  async "computer line: a click or C switches it, kept in local storage for the next visit; ?computer= overrides it unsaved"(browser, server) {
    const page = await openGame(browser, server);
    try {
      // From classic up to the strongest, then round to the weakest.
      await play(page, "computer-line", [
        { click: COMPUTER_LINE }, { picture: "hard" },
        { key: KEY.c }, { picture: "strong" },
        { click: COMPUTER_LINE }, { picture: "beginner" },
        { key: KEY.c }, { picture: "easy" },
      ]);
      assert.strictEqual(await page.evaluate((k) => localStorage.getItem(k), STORAGE_KEY), "computer=easy\n");
      // The next visit starts with the easy computer, as the desktop with its file does.
      const easyMenu = desktopPictures([{ picture: "menu" }], ["--computer=easy"]).menu;
      await page.reload();
      await b.waitIdle(page);
      expectSame("computer-line-next-visit", await b.canvasRgb(page), easyMenu);
      // The address's choice is for that visit only.
      const visit = await openGame(browser, server, undefined, "?computer=classic");
      expectSame("computer-line-address", await b.canvasRgb(visit), await desktopMenu());
      assert.strictEqual(await visit.evaluate((k) => localStorage.getItem(k), STORAGE_KEY), "computer=easy\n");
      await visit.close();
      assert.deepStrictEqual(page.errors, []);
    } finally {
      await page.evaluate((k) => localStorage.removeItem(k), STORAGE_KEY);
      await page.close();
    }
  },

  async "who starts: the line switches to the computer, kept in local storage, and the computer plays the first turn"(browser, server) {
    const page = await openGame(browser, server);
    try {
      await play(page, "starts", [
        { click: STARTS_LINE }, { picture: "computer-starts" },
        { click: PVC }, { picture: "computer-played-first" },
        { check: (rgb) => expectColour(rgb, TOP_LABEL, "SEA_GREEN", "the human, on top, to move") },
      ]);
      assert.strictEqual(await page.evaluate((k) => localStorage.getItem(k), STORAGE_KEY),
                         "computer=classic\nstarts=computer\n");
      assert.deepStrictEqual(page.errors, []);
    } finally {
      await page.evaluate((k) => localStorage.removeItem(k), STORAGE_KEY);
      await page.close();
    }
  },

  async "leaving a match: Escape shows the box, No carries on, Yes goes back to the menu, the score counts it"(browser, server) {
    const page = await openGame(browser, server);
    await play(page, "leave", [
      { click: PVP }, { picture: "kick-off" },
      { key: KEY.escape }, { picture: "box" },
      { check: (rgb) => expectColour(rgb, YES, "SEA_GREEN", "the box's Yes") },
      { key: KEY.n }, { picture: "kick-off-again" },
      { key: KEY.x }, { picture: "stepped" },
      { key: KEY.escape }, { click: YES }, { picture: "menu" },
      // Against the computer a match left counts as lost: the score under the title says so.
      { click: PVC }, { key: KEY.escape }, { key: KEY.y }, { picture: "menu-after-pvc" },
    ]);
    // Escape while the computer answers (its search, then its steps 400 ms apart): the box
    // comes up in its turn, and "Yes" leaves from there.
    const desktop = desktopPictures([{ click: PVC }, { key: KEY.escape }, { key: KEY.y },
                                     { click: PVC }, { key: KEY.escape }, { key: KEY.y }, { picture: "menu" }]);
    await b.click(page, ...PVC);
    await b.waitIdle(page);
    await b.click(page, 250, 300);
    await page.keyboard.press(KEY.escape.name);
    await page.waitForFunction(([x, y]) => {
      const d = document.getElementById("kalvora").getContext("2d").getImageData(x, y, 1, 1).data;
      return d[0] === 0x20 && d[1] === 0xb2 && d[2] === 0xaa;
    }, { polling: 5, timeout: 10000 }, YES);
    await page.keyboard.press(KEY.y.name);
    await b.waitIdle(page);
    expectSame("leave-in-the-computers-turn", await b.canvasRgb(page), desktop.menu);
    assert.deepStrictEqual(page.errors, []);
  },

  async "hint, Back and Play again: by keys and by clicks, the screen as on the desktop"(browser, server) {
    const page = await openGame(browser, server);
    const kickOff = [];
    await play(page, "aids", [
      { click: PVC },
      { picture: "kick-off" },
      { check: (rgb) => { kickOff.push(rgb); expectColour(rgb, [362, 8], "SEA_GREEN", "the Hint box"); } },
      // A hint by its key, then by its box: drawn for a while, then the screen as it was.
      { key: KEY.h, hint: true }, { picture: "after-hint-key" },
      { click: HINT, hint: true }, { picture: "after-hint-click" },
      { check: (rgb) => assert.strictEqual(pic.compare(rgb, kickOff[0]).count, 0, "the hint left a trace") },
      // A step, the computer's answer marked; Back by its key, then again by its box.
      { click: [250, 400] }, { picture: "answered" },
      { check: (rgb) => assert.ok(pic.compare(rgb, kickOff[0]).count > 0) },
      { key: KEY.t }, { picture: "back-by-key" },
      { check: (rgb) => assert.strictEqual(pic.compare(rgb, kickOff[0]).count, 0, "Back left a trace") },
      { click: [250, 400] }, { click: BACK }, { picture: "back-by-click" },
      { check: (rgb) => assert.strictEqual(pic.compare(rgb, kickOff[0]).count, 0, "Back left a trace") },
      { key: KEY.escape }, { key: KEY.y }, { picture: "menu" },
      // Two players to a goal; R during the banner starts the next match at once, and a
      // click on "Play again" does too.
      { click: PVP },
      { click: [250, 300] }, { click: [250, 250] }, { click: [250, 200] }, { click: [250, 150] }, { click: [250, 100] },
      { click: [250, 50] }, { key: KEY.r, at: 1 }, { picture: "again-by-key" },
      { click: [250, 300] }, { click: [250, 250] }, { click: [250, 200] }, { click: [250, 150] }, { click: [250, 100] },
      { click: [250, 50] }, { click: PLAY_AGAIN, at: 1 }, { picture: "again-by-click" },
      { check: (rgb) => expectColour(rgb, ballAt(CENTRE), "NEAR_WHITE", "a fresh match, the ball on the centre") },
    ]);
    assert.deepStrictEqual(page.errors, []);
  },

  async "record and sounds: a result kept in local storage for the next visit; each moment asks for its sound; M turns them off, kept"(browser, server) {
    const page = await openGame(browser, server, undefined, "", true);
    try {
      await page.evaluate((k) => localStorage.removeItem(k), RECORD_KEY);
      await page.reload();
      await b.waitIdle(page);
      // A match against the computer left with Escape counts as lost, at once in storage.
      const steps = [{ click: PVC }, { key: KEY.escape }, { key: KEY.y }, { picture: "menu" }];
      await play(page, "record", steps);
      assert.strictEqual(await page.evaluate((k) => localStorage.getItem(k), RECORD_KEY),
                         "kalvora record 1\ntwo-players=0 0\nbeginner=0 0\neasy=0 0\nclassic=0 1\n" +
                         "hard=0 0\nstrong=0 0\nonline=0 0\n");
      // The next visit's menu names it, as the desktop's next run does.
      await page.reload();
      await b.waitIdle(page);
      expectSame("record-next-visit", await b.canvasRgb(page), desktopPictures(steps).menu);
      // A step to an untouched point (its sound, then the turn handed over), a click that
      // steps nowhere (refused).
      await page.evaluate(() => { Module.soundsAsked = []; });
      // (the desktop program is given the steps before too, for the record they left)
      const sounding = [{ click: PVP }, { click: [250, 300] }, { click: [60, 620] },
                        { key: KEY.escape }, { key: KEY.y }, { picture: "menu" }];
      await play(page, "sounds", [...steps, ...sounding], steps.length);
      const STEP = 0, TURN_OVER = 1, REFUSED = 4;
      assert.deepStrictEqual(await page.evaluate(() => Module.soundsAsked), [STEP, TURN_OVER, REFUSED]);
      // M: sounds off, the menu's line says so, the settings keep it; a step asks for none.
      const silent = [{ key: KEY.m }, { picture: "off" }, { click: PVP }, { click: [250, 300] },
                      { key: KEY.escape }, { key: KEY.y }];
      await play(page, "sound-off", [...steps, ...sounding, ...silent], steps.length + sounding.length);
      assert.deepStrictEqual(await page.evaluate(() => Module.soundsAsked), [STEP, TURN_OVER, REFUSED]);
      assert.strictEqual(await page.evaluate((k) => localStorage.getItem(k), STORAGE_KEY),
                         "computer=classic\nsound=off\n");
      assert.deepStrictEqual(page.errors, []);
    } finally {
      await page.evaluate((keys) => keys.forEach((k) => localStorage.removeItem(k)), [RECORD_KEY, STORAGE_KEY]);
      await page.close();
    }
  },

  async "keys: a match played with the keys, Undo by Backspace, to the result and its reason"(browser, server) {
    const page = await openGame(browser, server);
    // Down the middle column: each step a new point, so the sides take turns; the bottom
    // side steps back up onto the touched centre (its turn goes on) and takes it back.
    await play(page, "keys", [
      { click: PVP },
      { key: KEY.x }, { picture: "down" },
      { key: KEY.w }, { picture: "on-the-centre" },
      { key: KEY.backspace }, { picture: "undone" },
      { key: KEY.digit2 }, { key: KEY.x }, { key: KEY.digit2 }, { key: KEY.x }, { picture: "row-12" },
      { key: KEY.digit2 }, { picture: "menu-after-the-result" },
    ]);
    assert.deepStrictEqual(page.errors, []);
  },

  async "rules in words: the bottom line opens them, a key ends them"(browser, server) {
    // The desktop program takes the click at the rules screen's third check for a key; the
    // page takes it while the pictures animate: the page in words is the same either way.
    const desktop = desktopPictures([{ click: HELP }, { click: WORDS_LINE }, { picture: "page" },
                                     { key: KEY.x }, { picture: "menu" }]);
    const page = await openGame(browser, server);
    const menuPresents = await page.evaluate(() => Module.presents);
    await b.click(page, ...HELP);
    await page.waitForFunction((n) => Module.presents > n, { polling: 10, timeout: 15000 }, menuPresents);
    await b.click(page, ...WORDS_LINE);
    await b.waitIdle(page);
    expectSame("words-page", await b.canvasRgb(page), desktop.page);
    const typedAt = await page.evaluate(() => performance.now());
    await page.keyboard.press(KEY.x.name);
    await b.waitIdle(page);
    const menuAt = await page.evaluate(() => Module.presentedAt);
    console.log(`    the menu drawn ${(menuAt - typedAt).toFixed(0)} ms after the key`);
    expectSame("words-menu", await b.canvasRgb(page), desktop.menu);
    // On the pictures' screen too a key brings the menu back at once, not at the next pause
    // (printed, not asserted: the 50 ms are tested on the headless clock).
    await b.click(page, ...HELP);
    await page.waitForFunction((n) => Module.presents > n, { polling: 10, timeout: 15000 },
                               await page.evaluate(() => Module.presents));
    const keyAt = await page.evaluate(() => performance.now());
    await page.keyboard.press(KEY.x.name);
    await b.waitIdle(page);
    console.log(`    from the animated rules: the menu ${(await page.evaluate(() => Module.presentedAt) - keyAt).toFixed(0)} ms after the key`);
    assert.deepStrictEqual(page.errors, []);
  },

  async "touch: a tap acts as a click, on the menu and on the pitch"(browser, server) {
    const page = await openGame(browser, server, { width: 500, height: 700, hasTouch: true, isMobile: true });
    await play(page, "touch", [
      { tap: PVP }, { picture: "kick-off" }, { tap: [250, 300] }, { picture: "one-step" },
    ]);
  },

  async "resized viewport: the canvas placed as the desktop window places it, and clicks still land on the points"(browser, server) {
    const page = await openGame(browser, server, { width: 900, height: 600 });
    // Read after the page has had a frame to handle the window's resize event.
    const place = () => page.evaluate(async () => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const c = document.getElementById("kalvora"), r = c.getBoundingClientRect();
      return { w: r.width, h: r.height, left: r.left, top: r.top, sharp: getComputedStyle(c).imageRendering };
    });
    // Smaller than the picture: as large as fits, smoothed; larger: the largest whole
    // multiple that fits, centred, pixels kept square.
    const cases = [
      [{ width: 900, height: 600 }, { w: 428, h: 600, left: 236, top: 0, sharp: "auto" }],
      [{ width: 1200, height: 1000 }, { w: 500, h: 700, left: 350, top: 150, sharp: "pixelated" }],
      [{ width: 1000, height: 1400 }, { w: 1000, h: 1400, left: 0, top: 0, sharp: "pixelated" }],
      [{ width: 1700, height: 2200 }, { w: 1500, h: 2100, left: 100, top: 50, sharp: "pixelated" }],
    ];
    for (const [viewport, expected] of cases) {
      await page.setViewport(viewport);
      assert.deepStrictEqual(await place(), expected, `in a ${viewport.width}x${viewport.height} window`);
    }
    await page.setViewport({ width: 900, height: 600 });
    const steps = PVP_STEPS.slice(0, 5);
    steps.splice(3, 0, { resize: { width: 1700, height: 2200 } });  // three times the size, mid-match
    await play(page, "resized", steps);
  },

  async "the last computer= in the address counts, as the desktop's last --computer= does"(browser, server) {
    for (const [query, args] of [["?computer=classic&computer=strong", ["--computer=strong"]],
                                 ["?computer=strong&computer=classic", ["--computer=classic"]]]) {
      const page = await openGame(browser, server, undefined, query);
      assert.deepStrictEqual(await page.evaluate(() => Module.arguments), [...args, ...serverArgs(server)], query);
      await page.close();
    }
  },

  async "server: a malformed address is answered 400 and the server goes on serving"(browser, server) {
    assert.strictEqual((await get(server, "/%E0%A4%A")).status, 400);
    assert.strictEqual((await get(server, "/%00")).status, 400);
    assert.strictEqual((await get(server, "/no-such-file")).status, 404);
    assert.strictEqual((await get(server, "/")).status, 200);
  },

  async "install: exactly the page's files, the page as index.html"(browser, server) {
    assert.deepStrictEqual(fs.readdirSync(server.site).sort(), SITE_FILES);
    assert.strictEqual(fs.readFileSync(path.join(server.site, "index.html"), "utf8"),
                       fs.readFileSync(path.join(buildDir, "kalvora.html"), "utf8"));
    assert.strictEqual(new URL(server.url).pathname, "/");
  },

  async "without JavaScript, opened as a file, or without its game code, the page says what it needs"(browser, server) {
    const noScript = await browser.newPage();
    await noScript.setJavaScriptEnabled(false);
    await noScript.goto(server.url);
    const text = await noScript.$eval("body", (body) => body.innerText);
    assert.match(text, /needs JavaScript and WebAssembly/);
    assert.match(text, /Turn JavaScript on/);
    await noScript.close();

    const said = async (url) => {
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForFunction(() => window.Module && Module.ended === true, { polling: 20, timeout: 20000 });
      const shown = await page.evaluate(() => ({
        text: document.getElementById("ended").innerText,
        canvas: getComputedStyle(document.getElementById("kalvora")).display }));
      await page.close();
      assert.strictEqual(shown.canvas, "none", url);
      return shown.text;
    };
    const asFile = await said("file://" + path.join(server.site, "index.html"));
    assert.match(asFile, /cannot start from a file/);
    assert.match(asFile, /served over HTTP/);
    // A server that has the page but not its WebAssembly.
    const partial = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-partial-"));
    for (const f of SITE_FILES) if (!f.startsWith("kalvora.wasm")) fs.copyFileSync(path.join(server.site, f), path.join(partial, f));
    const other = await serve(partial);
    try {
      const missing = await said(other.url);
      assert.match(missing, /could not load its game code/);
      assert.match(missing, /application\/wasm/);
    } finally {
      other.server.close();
      fs.rmSync(partial, { recursive: true, force: true });
    }
  },

  async "installable: full screen and upright, icons drawn from the game's SVG, the canvas named, zoom allowed, files sent compressed"(browser, server) {
    const page = await openGame(browser, server);
    const head = await page.evaluate(async () => {
      const manifest = await (await fetch(document.querySelector("link[rel=manifest]").href)).json();
      const icon = await fetch(document.querySelector("link[rel=icon]").href);
      const touchIcon = await fetch(document.querySelector("link[rel=apple-touch-icon]").href);
      return { manifest, icon: { ok: icon.ok, type: icon.headers.get("content-type") },
               touchIcon: { ok: touchIcon.ok, type: touchIcon.headers.get("content-type") },
               viewport: document.querySelector("meta[name=viewport]").content,
               label: document.getElementById("kalvora").getAttribute("aria-label") };
    });
    assert.strictEqual(head.manifest.name, "Kalvora!");
    assert.strictEqual(head.manifest.start_url, "./");
    assert.strictEqual(head.manifest.display, "fullscreen");
    assert.strictEqual(head.manifest.orientation, "portrait");
    assert.deepStrictEqual(head.manifest.icons.map((i) => [i.src, i.sizes]),
                           [["kalvora.svg", "any"], ["kalvora-192.png", "192x192"], ["kalvora-512.png", "512x512"]]);
    assert.deepStrictEqual(head.icon, { ok: true, type: "image/svg+xml" });
    assert.deepStrictEqual(head.touchIcon, { ok: true, type: "image/png" });
    assert.strictEqual(fs.readFileSync(path.join(server.site, "kalvora.svg"), "utf8"),
                       fs.readFileSync(path.join(sourceDir, "data", "kalvora.svg"), "utf8"));
    // Each PNG icon is of its size and shows the icon: the pitch's slate in the middle.
    for (const size of [180, 192, 512]) {
      const png = pic.readPng(fs.readFileSync(path.join(server.site, `kalvora-${size}.png`)));
      assert.deepStrictEqual([png.width, png.height], [size, size]);
      const i = (Math.floor(size * 0.3) * size + Math.floor(size * 0.3)) * 3;
      assert.strictEqual(png.rgb.readUIntBE(i, 3), COLOURS.SLATE, `the ${size}-pixel icon`);
    }
    assert.doesNotMatch(head.viewport, /user-scalable|maximum-scale/);
    assert.match(head.label || "", /^Kalvora!/);
    // The copies compressed ahead to a browser that takes them (brotli before gzip), the
    // files as they are otherwise.
    const zlib = require("zlib");
    for (const file of ["/", "/kalvora.js", "/kalvora.wasm"]) {
      const plain = await get(server, file);
      assert.strictEqual(plain.headers["content-encoding"], undefined, file);
      for (const [accepts, encoding, unpack] of [["gzip, br", "br", zlib.brotliDecompressSync],
                                                 ["gzip", "gzip", zlib.gunzipSync]]) {
        const packed = await get(server, file, { "Accept-Encoding": accepts });
        assert.strictEqual(packed.headers["content-encoding"], encoding, `${file} for ${accepts}`);
        assert.ok(packed.body.length < plain.body.length, file);
        assert.ok(unpack(packed.body).equals(plain.body), `${file} for ${accepts}`);
      }
    }
    assert.strictEqual((await get(server, "/kalvora.wasm")).headers["content-type"], "application/wasm");
    await page.close();
  },

  async "first visit: each file over the network once, and what it weighs"(browser, server) {
    // A browser profile and a server of its own, so nothing is cached and every byte counted.
    const own = await serve(server.site);
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
      await page.goto(own.url);
      await b.waitIdle(page);
      // Until the service worker has kept every file it keeps.
      await page.evaluate(async () => { await navigator.serviceWorker.ready; });
      const counts = {};
      for (const r of own.stats.requests) counts[r.name] = (counts[r.name] || 0) + 1;
      const wasm = fs.statSync(path.join(server.site, "kalvora.wasm")).size;
      const sent = own.stats.requests.map((r) => `${r.name} ${r.bytes}`).join(", ");
      console.log(`    first visit: ${own.stats.bytes} bytes over the network (${sent}); kalvora.wasm ${wasm} bytes`);
      for (const [name, n] of Object.entries(counts)) assert.strictEqual(n, 1, `${name} was fetched ${n} times: ${sent}`);
      for (const name of ["/", "/kalvora.js", "/kalvora.wasm", "/service-worker.js"])
        assert.ok(counts[name] === 1, `${name} was not fetched: ${sent}`);
      assert.ok(own.stats.bytes <= FIRST_VISIT_LIMIT, `the first visit brought ${own.stats.bytes} bytes`);
      assert.ok(wasm <= WASM_LIMIT, `kalvora.wasm has ${wasm} bytes`);
    } finally {
      await context.close();
      own.server.close();
    }
  },

  async "offline: once loaded, the page plays with its server gone, from a cache named by the version"(browser, server) {
    // A server of its own, so stopping it leaves the other tests' one alone.
    const own = await serve(server.site);
    const page = await browser.newPage();
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    await page.setViewport({ width: 500, height: 700 });
    await page.goto(own.url);
    await b.waitIdle(page);
    const caches = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      return caches.keys();
    });
    assert.deepStrictEqual(caches, [`kalvora-${projectVersion()}`]);
    // The worker keeps every file the page needs before it counts as ready.
    own.server.close();
    own.server.closeAllConnections();
    await page.reload();
    await b.waitIdle(page);
    expectSame("offline-menu", await b.canvasRgb(page), await desktopMenu());
    await play(page, "offline", [{ click: PVP }, { picture: "kick-off" }]);
    assert.deepStrictEqual(page.errors, []);
    await page.close();
  },

  async "replay: a match record picked in the page shows as --replay shows it; a damaged one says why"(browser, server) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-record-"));
    const whole = path.join(dir, "match.txt"), damaged = path.join(dir, "damaged.txt");
    const computerFirst = path.join(dir, "computer-first.txt");
    // Six turns straight up the middle: the sixth puts the ball in the top goal.
    fs.writeFileSync(whole, "kalvora match record 1\nplayers two-players\n1\n1\n1\n1\n1\n1\nend bottom goal\n");
    // The same six turns, the computer's first.
    fs.writeFileSync(computerFirst,
                     "kalvora match record 2\nplayers against-computer\nfirst bottom\n1\n1\n1\n1\n1\n1\nend bottom goal\n");
    fs.writeFileSync(damaged, "kalvora match record 1\nplayers two-players\n1\n5\nend top goal\n");
    async function pick(page, file) {
      const input = await page.$("#record-file");
      await Promise.all([page.waitForNavigation(), input.uploadFile(file)]);
      await b.waitIdle(page);
    }
    const page = await openGame(browser, server);
    await pick(page, whole);
    await play(page, "replay", [
      { picture: "start" },
      { key: KEY.right },
      { picture: "turn-1" },
      { key: KEY.end },
      { picture: "end" },
      { check: (rgb) => expectColour(rgb, BANNER, "RED", "the result banner") },
    ], 0, ["--replay", whole]);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => Module.ended, { timeout: 10000 });
    assert.strictEqual(await page.$eval("#ended-text", (e) => e.textContent), "The replay has ended.");
    // Loaded again, the page plays: the record was for one load.
    await Promise.all([page.waitForNavigation(), page.click("#again")]);
    await play(page, "replay-then-menu", [{ picture: "menu" }]);

    const refused = await openGame(browser, server);
    await pick(refused, damaged);
    await refused.waitForFunction(() => Module.ended, { timeout: 10000 });
    const how = await refused.$eval("#ended-how", (e) => e.textContent);
    assert.ok(how.includes("damaged.txt:4: turn 2 of bottom: step 1 (direction 5) runs along a segment already used"), how);

    // A record the computer started: after its first turn the player's turn begins with that
    // turn in yellow, as the match showed it.
    const second = await openGame(browser, server);
    await pick(second, computerFirst);
    await play(second, "replay-computer-first", [
      { picture: "start" },
      { key: KEY.right },
      { picture: "turn-1" },
      { check: (rgb) => {
        expectColour(rgb, [250, 325], "YELLOW", "the computer's first turn, for the player to see");
        expectColour(rgb, TOP_LABEL, "SEA_GREEN", "the player to move");
      } },
      { key: KEY.end },
      { picture: "end" },
    ], 0, ["--replay", computerFirst]);
    assert.deepStrictEqual(page.errors.concat(refused.errors, second.errors), []);
    fs.rmSync(dir, { recursive: true, force: true });
  },

  async "search: the same paths as WebAssembly under node as natively, on the benchmark corpus"() {
    const lines = (out) => out.trim().split("\n").map((l) => l.split("\t")[0]);
    const native = execFileSync(path.join(nativeDir, "bin", "search_paths"), { encoding: "utf8" });
    const wasm = execFileSync(process.execPath, ["--no-experimental-fetch", path.join(buildDir, "bin", "search_paths.js")],
                              { encoding: "utf8" });
    const a = lines(native), w = lines(wasm);
    assert.ok(a.length > 400, `only ${a.length} boards searched`);
    assert.deepStrictEqual(w, a);
  },

  async "every computer level: the same turn as WebAssembly under node as natively, on 100 corpus boards a level"() {
    // The same fixed spread of boards for each level; the whole corpus is
    // web/tests/level_parity.js's, a benchmark.
    const boards = parity.corpusBoards();
    const indices = parity.spreadIndices(100, boards.length);
    for (const level of parity.levelNames()) {
      const { native, wasm } = await parity.levelTurns(buildDir, level, ["--spread", "100"]);
      assert.deepStrictEqual(parity.differences(native.lines, wasm.lines, indices, boards), [], level);
      assert.strictEqual(wasm.lines.length, indices.length, `${level}: WebAssembly left boards out`);
      // A level that found no turn anywhere would agree with itself and prove nothing.
      assert.ok(native.lines.some((l) => !/ turn=none /.test(l)), `${level}: no turn found on any board`);
    }
  },
};

Object.assign(tests, require("./online")(nativeDir, headlessBin, picturesDir));
Object.assign(tests, require("./phone")({ desktopPictures, play, openGame, expectSame, serverArgs, PVP, PVC, HELP, WORDS_LINE,
                                          PVP_STEPS }));

// What `cmake --install` of the web build gives, and nothing else.
const PACKED = ["index.html", "kalvora.js", "kalvora.svg", "kalvora.wasm", "kalvora.webmanifest", "service-worker.js"];
const SITE_FILES = [...PACKED, "kalvora-180.png", "kalvora-192.png", "kalvora-512.png",
                    ...PACKED.flatMap((f) => [`${f}.br`, `${f}.gz`])].sort();
// The most a first visit may bring over the network, and kalvora.wasm's own limit (which
// the build checks as well).
const FIRST_VISIT_LIMIT = 1000000, WASM_LIMIT = 680000;
const sourceDir = path.resolve(__dirname, "..", "..");

// The game's version, as CMakeLists.txt's project() gives it.
function projectVersion() {
  return fs.readFileSync(path.join(sourceDir, "CMakeLists.txt"), "utf8").match(/project\(kalvora VERSION (\S+)/)[1];
}

// A GET from the test's server, with the given request headers; resolves to
// { status, headers, body }.
function get(server, file, headers = {}) {
  const u = new URL(server.url);
  return new Promise((resolve, reject) => {
    http.get({ host: u.hostname, port: u.port, path: file, headers }, (r) => {
      const chunks = [];
      r.on("data", (c) => chunks.push(c));
      r.on("end", () => resolve({ status: r.statusCode, headers: r.headers, body: Buffer.concat(chunks) }));
    }).on("error", reject);
  });
}

let menuPicture = null;
async function desktopMenu() {
  if (!menuPicture) menuPicture = desktopPictures([{ picture: "menu" }]).menu;
  return menuPicture;
}

async function main() {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-site-"));
  execFileSync(process.env.CMAKE_COMMAND || "cmake", ["--install", buildDir, "--prefix", site], { stdio: "ignore" });
  const served = await serve(site);
  served.origin = new URL(served.url).origin;
  served.site = site;
  const browser = await b.launch();
  let failed = 0, ran = 0;
  try {
    for (const [name, test] of Object.entries(tests)) {
      if (only && !name.includes(only)) continue;
      ++ran;
      const start = Date.now();
      try {
        await test(browser, served);
        console.log(`ok      ${name} (${Date.now() - start} ms)`);
      } catch (e) {
        ++failed;
        console.log(`FAILED  ${name}\n    ${(e.stack || String(e)).split("\n").join("\n    ")}`);
      }
    }
  } finally {
    await b.close(browser);
    served.server.close();
    fs.rmSync(site, { recursive: true, force: true });
  }
  console.log(`${ran - failed} of ${ran} browser tests passed`);
  process.exit(failed || ran === 0 ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
