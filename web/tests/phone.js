// The page on phones, tablets and desktop browsers of several sizes: the picture fitted by
// whole factors of device pixels (its screenshot the desktop program's picture, each pixel
// a square), taps landing on the neighbour nearest the finger, and the screens played by
// taps alone.
"use strict";
const assert = require("assert");
const pic = require("./pictures");
const b = require("./browser");
const { COLOURS } = pic;

const CELL = 50;
// The viewports tried: phones upright and turned, a tablet, two desktop windows.
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const PHONE_TURNED = { width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const TABLET = { width: 768, height: 1024, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
const LAPTOP = { width: 1280, height: 800, deviceScaleFactor: 1 };
const DESKTOP = { width: 1920, height: 1080, deviceScaleFactor: 1 };
const TOUCH_VIEWPORTS = [PHONE, PHONE_TURNED, TABLET];
const MENU_CONTROL = [44, 23];  // inside the match's "Menu"
const YES = [151, 170], NO = [271, 170];  // corners of the leave box's answers
const UNDO = [330, 60];

// Directions 1 (up) to 8, clockwise, as rows and columns.
const DL = [0, -1, -1, 0, 1, 1, 1, 0, -1], DC = [0, 0, 1, 1, 1, 0, -1, -1, -1];

function named(v) { return `${v.width}x${v.height}@${v.deviceScaleFactor}`; }

// The whole factor the picture should be shown at in a viewport: the largest that fits its
// device pixels.
function factorFor(v) {
  return Math.floor(Math.min(v.width * v.deviceScaleFactor / 500, v.height * v.deviceScaleFactor / 700));
}

// The viewport's picture as the screen shows it, in device pixels.
async function screenshot(page) {
  const v = page.viewport();
  const shot = pic.readPng(Buffer.from(await page.screenshot({ type: "png", clip: { x: 0, y: 0, width: v.width, height: v.height } })));
  const ratio = v.deviceScaleFactor || 1;
  assert.deepStrictEqual([shot.width, shot.height], [v.width * ratio, v.height * ratio], "a screenshot not in device pixels");
  return shot;
}

// Where the canvas stands, in CSS and device pixels, and whether the page can scroll.
async function placement(page) {
  return page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const c = document.getElementById("kalvora"), r = c.getBoundingClientRect(), d = document.documentElement;
    return { left: r.left, top: r.top, width: r.width, height: r.height, ratio: devicePixelRatio,
             innerWidth, innerHeight, scrollWidth: d.scrollWidth, scrollHeight: d.scrollHeight,
             clientWidth: d.clientWidth, clientHeight: d.clientHeight, factor: Module.pictureFactor };
  });
}

// The picture fills a whole factor of device pixels, inside the viewport, with nothing to
// scroll; the screen shows exactly `expected` (the desktop's picture) at that factor.
async function expectFitted(page, v, expected, what) {
  const p = await placement(page);
  const k = factorFor(v);
  const at = `${what} in ${named(v)}: ${JSON.stringify(p)}`;
  assert.strictEqual(p.factor, k, at);
  assert.strictEqual(Math.round(p.width * p.ratio), 500 * k, at);
  assert.strictEqual(Math.round(p.height * p.ratio), 700 * k, at);
  assert.ok(p.left >= 0 && p.top >= 0 && p.left + p.width <= p.innerWidth + 1e-6 && p.top + p.height <= p.innerHeight + 1e-6,
            `part of the picture is off screen: ${at}`);
  assert.ok(p.scrollWidth <= p.clientWidth && p.scrollHeight <= p.clientHeight, `the page scrolls: ${at}`);
  assert.strictEqual(p.clientWidth, v.width, `the layout is wider than the screen: ${at}`);
  const shot = await screenshot(page);
  const left = Math.round(p.left * p.ratio), top = Math.round(p.top * p.ratio);
  const { rgb, uneven } = pic.unscale(shot, left, top, k);
  assert.strictEqual(uneven, 0, `${at}: picture pixels are not even squares of ${k} device pixels`);
  return rgb;
}

// A walk of taps over the middle of the pitch that taps each of the eight neighbours of
// the ball on its centre and 12 px off it each way, from wherever the ball then stands;
// each step is open (its segment unused), stays clear of the border and the goals, and
// leaves the ball a free segment, so the match goes on. The steps are drawn by a seeded
// generator, the first seed whose walk taps them all. Returns the taps and where the ball
// ends.
function tapWalk() {
  const OFFSETS = [[0, 0], [12, 0], [-12, 0], [0, 12], [0, -12]];
  for (let seed = 1; seed < 1000; ++seed) {
    let state = seed;
    const random = (n) => { state = (state * 1103515245 + 12345) % 2147483648; return state % n; };
    const wanted = new Set();
    for (let d = 1; d <= 8; ++d) for (let o = 0; o < OFFSETS.length; ++o) wanted.add(`${d}/${o}`);
    const used = new Set();
    const key = (r, c, d) => {
      const r2 = r + DL[d], c2 = c + DC[d];
      return r < r2 || (r === r2 && c < c2) ? `${r},${c}-${r2},${c2}` : `${r2},${c2}-${r},${c}`;
    };
    const inside = (r, c) => r >= 3 && r <= 11 && c >= 2 && c <= 8;
    const freeAt = (r, c) => [1, 2, 3, 4, 5, 6, 7, 8].filter((d) => !used.has(key(r, c, d))).length;
    let r = 7, c = 5;
    const taps = [];
    for (let n = 0; n < 150 && wanted.size > 0; ++n) {
      const choices = [];
      for (let d = 1; d <= 8; ++d) {
        const r2 = r + DL[d], c2 = c + DC[d];
        if (!inside(r2, c2) || used.has(key(r, c, d)) || freeAt(r2, c2) < 2) continue;
        for (let o = 0; o < OFFSETS.length; ++o) choices.push({ d, o, fresh: wanted.has(`${d}/${o}`) });
      }
      if (choices.length === 0) break;
      const fresh = choices.filter((x) => x.fresh);
      const pick = fresh.length > 0 ? fresh[random(fresh.length)] : choices[random(choices.length)];
      wanted.delete(`${pick.d}/${pick.o}`);
      used.add(key(r, c, pick.d));
      r += DL[pick.d];
      c += DC[pick.d];
      taps.push([CELL * c + OFFSETS[pick.o][0], CELL * r + OFFSETS[pick.o][1]]);
    }
    if (wanted.size === 0) return { taps, ball: [CELL * c, CELL * r] };
  }
  throw new Error("no walk taps every neighbour and offset");
}

// The grid points marked pink: the open neighbours of the ball in a human turn.
function pinkPoints(rgb) {
  const found = [];
  for (let y = 0; y < 700; y += CELL)
    for (let x = 0; x < 500; x += CELL)
      if (pic.rgbAt(rgb, x, y) === COLOURS.PINK) found.push([x, y]);
  return found;
}

function menuShown(rgb) {
  return pic.rgbAt(rgb, 160, 120) === COLOURS.SEA_GREEN && pic.rgbAt(rgb, 160, 480) === COLOURS.SEA_GREEN;
}

module.exports = function phoneTests(h) {
  const { desktopPictures, play, openGame, expectSame, serverArgs, PVP, PVC, HELP, WORDS_LINE, PVP_STEPS } = h;

  return {
    async "sizes: phones, a tablet and desktop windows show the picture at the largest whole factor, unscrolled, pixel for pixel the desktop's"(browser, server) {
      const desktop = desktopPictures([{ picture: "menu" }, { click: PVP }, { picture: "kick-off" }]);
      for (const v of [PHONE, PHONE_TURNED, TABLET, LAPTOP, DESKTOP]) {
        const page = await openGame(browser, server, v);
        expectSame(`fit-${named(v)}-menu`, await expectFitted(page, v, desktop.menu, "the menu"), desktop.menu);
        if (v.hasTouch) await b.tap(page, ...PVP);
        else await b.click(page, ...PVP);
        await b.waitIdle(page);
        expectSame(`fit-${named(v)}-kick-off`, await expectFitted(page, v, desktop["kick-off"], "the kick-off"),
                   desktop["kick-off"]);
        if (v === PHONE) {
          // Turned round mid-match, and back: refitted at once, and taps still land.
          await page.setViewport(PHONE_TURNED);
          expectSame("fit-turned", await expectFitted(page, PHONE_TURNED, desktop["kick-off"], "turned"), desktop["kick-off"]);
          await page.setViewport(PHONE);
          expectSame("fit-turned-back", await expectFitted(page, PHONE, desktop["kick-off"], "turned back"), desktop["kick-off"]);
        }
        assert.deepStrictEqual(page.errors, [], named(v));
        await page.close();
      }
    },

    async "taps: every neighbour stepped by a tap on it or 12 px off it, a far tap does nothing, Undo by a tap, on each touch screen"(browser, server) {
      const walk = tapWalk();
      for (const v of TOUCH_VIEWPORTS) {
        const page = await openGame(browser, server, v);
        let before = null;
        // Between the ball and its up-right and right neighbours: 35 px from each, so nothing.
        const far = [walk.ball[0] + 25, walk.ball[1] - 25];
        const steps = [{ tap: PVP }];
        walk.taps.forEach((t, i) => {
          steps.push({ tap: t });
          if (i % 10 === 9) steps.push({ picture: `walk-${i + 1}` });
        });
        steps.push({ picture: "walked" },
                   { check: (rgb) => {
                     assert.strictEqual(pic.rgbAt(rgb, walk.ball[0] + 4, walk.ball[1]), COLOURS.NEAR_WHITE,
                                        `the ball at the walk's end, (${walk.ball})`);
                     before = rgb;
                   } },
                   { tap: far },
                   { check: (rgb) => assert.strictEqual(pic.compare(rgb, before).count, 0, "the far tap changed the picture") },
                   { picture: "after-far-tap" });
        await play(page, `taps-${named(v)}`, steps);
        await page.close();
        // Undo by a tap, after a step onto a touched point, as the mouse's test does.
        const undo = await openGame(browser, server, v);
        await play(undo, `undo-${named(v)}`, PVP_STEPS.map((s) => (s.click ? { tap: s.click } : s)));
        assert.deepStrictEqual(undo.errors, [], named(v));
        await undo.close();
      }
    },

    async "pasting: a code pasted onto the page is typed into the code's screen, as its keys would be"(browser, server) {
      const page = await openGame(browser, server);
      const keys = (text) => [...text].map((c) => ({ key: { name: c, code: c.charCodeAt(0) } }));
      const args = serverArgs(server);  // the code's screen names the server
      await play(page, "paste", [...keys("oj"), { picture: "asking" }], 0, args);
      assert.strictEqual(await page.evaluate(() => Module.textWanted), true);
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData("text", "abcd");
        window.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data }));
      });
      await b.waitIdle(page);
      const desktop = desktopPictures([...keys("oj"), ...keys("abcd"), { picture: "typed" }], args);
      expectSame("paste-typed", await b.canvasRgb(page), desktop.typed);
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    },

    async "a long wait shows that it waits: the busy mark comes when the game has been away 700 ms, and goes when it is back"(browser, server) {
      const page = await openGame(browser, server, PHONE);
      const shown = () => page.evaluate(() => getComputedStyle(document.getElementById("busy")).opacity);
      // Waiting for a tap the game comes back to the browser every 250 ms at most.
      await new Promise((r) => setTimeout(r, 1000));
      assert.strictEqual(await shown(), "0", "the mark shows while the game waits for input");
      // The game away (its calls back kept from the mark, as a long search keeps them).
      await page.evaluate(() => { Module.keptAlive = Module.alive; Module.alive = () => {}; });
      await new Promise((r) => setTimeout(r, 1000));
      assert.strictEqual(await shown(), "1", "no mark after a second away");
      await page.evaluate(() => { Module.alive = Module.keptAlive; });
      await page.waitForFunction(() => getComputedStyle(document.getElementById("busy")).opacity === "0",
                                 { polling: 20, timeout: 5000 });
      await page.close();
    },

    async "by taps alone: a whole match against the computer, Help, the rules in words, and leaving a match"(browser, server) {
      const page = await openGame(browser, server, PHONE);
      // The match: each turn a tap on the lowest open neighbour (toward the computer's goal),
      // until the menu is back.
      const taps = [PVC];
      await b.tap(page, ...PVC);
      for (let n = 0; n < 300; ++n) {
        await b.waitIdle(page);
        const rgb = await b.canvasRgb(page);
        if (menuShown(rgb)) break;
        const open = pinkPoints(rgb).sort((p, q) => q[1] - p[1] || p[0] - q[0]);
        assert.ok(open.length > 0, "a human turn with no open neighbour marked, and no menu");
        taps.push(open[0]);
        await b.tap(page, ...open[0]);
      }
      await b.waitIdle(page);
      assert.ok(menuShown(await b.canvasRgb(page)), `the match had not ended after ${taps.length - 1} taps`);
      console.log(`    a match against the computer in ${taps.length - 1} taps`);
      await play(page, "by-taps", [...taps.map((t) => ({ tap: t })), { picture: "menu-after-match" }], taps.length);
      assert.deepStrictEqual(page.errors, []);
      await page.close();

      // Help, then the rules in words from its bottom line, each ended by a tap anywhere.
      // The rules screen animates, so its taps are sent once it has drawn, not once idle.
      const desktop = desktopPictures([{ tap: HELP }, { tap: WORDS_LINE }, { picture: "words" }, { tap: [400, 300] },
                                       { picture: "menu" }, { tap: HELP }, { tap: [250, 100] }, { picture: "menu-again" }]);
      const rules = await openGame(browser, server, PHONE);
      const openHelp = async () => {
        const shown = await rules.evaluate(() => Module.presents);
        await b.tap(rules, ...HELP);
        await rules.waitForFunction((n) => Module.presents > n, { polling: 10, timeout: 15000 }, shown);
      };
      await openHelp();
      await b.tap(rules, ...WORDS_LINE);
      await b.waitIdle(rules);
      expectSame("by-taps-words", await b.canvasRgb(rules), desktop.words);
      await b.tap(rules, 400, 300);
      await b.waitIdle(rules);
      expectSame("by-taps-menu-after-words", await b.canvasRgb(rules), desktop.menu);
      await openHelp();
      await b.tap(rules, 250, 100);
      await b.waitIdle(rules);
      expectSame("by-taps-menu-after-help", await b.canvasRgb(rules), desktop["menu-again"]);
      assert.deepStrictEqual(rules.errors, []);
      await rules.close();

      // "Menu" opens the leave box: "No" carries on, "Yes" leaves, both by taps.
      const leave = await openGame(browser, server, PHONE);
      await play(leave, "by-taps-leave", [
        { tap: PVP }, { tap: MENU_CONTROL }, { picture: "box" }, { tap: NO }, { picture: "no" },
        { tap: [250, 400] }, { tap: MENU_CONTROL }, { tap: YES }, { picture: "left" },
        { check: (rgb) => assert.ok(menuShown(rgb), "\"Yes\" did not go back to the menu") },
      ]);
      assert.deepStrictEqual(leave.errors, []);
      await leave.close();
    },
  };
};
