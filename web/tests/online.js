// Online matches in the page through the real server (native/bin/kalvora-server, serving
// the installed page itself on 127.0.0.1): the page against the headless desktop game, and
// two pages against each other, each a whole match to its banner. A room's code is read
// off the creating game's picture, as a friend reads it off the screen. Over http and ws://,
// and over https and wss:// with a certificate the test makes.
"use strict";
const assert = require("assert");
const { execFileSync, spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const b = require("./browser");
const pic = require("./pictures");
const { COLOURS } = pic;

const DOWN = { name: "x", code: 120 };  // a step straight down
const BANNER = [111, 301];              // a corner of a result banner
const BOTTOM_GOAL_BALL = [254, 650];    // inside the ball on the bottom goal's middle point
const PATIENCE_MS = 20000;
const ONLINE_LINE = [250, 676];  // the menu's "Play a friend online"
const JOIN = [250, 250];         // the online screen's "Join"

module.exports = function onlineTests(nativeDir, headlessBin, picturesDir) {
  const serverBin = path.join(nativeDir, "bin", "kalvora-server");
  const readerBin = path.join(nativeDir, "bin", "read_room_code");

  // The server on a free port of 127.0.0.1 with the installed page as its web root (over
  // https with `tls`, { cert, key }); resolves once it says where it listens.
  function startServer(site, tls = null) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-online-"));
    const args = ["--listen", "127.0.0.1:0", "--web-root", site, "--database", path.join(dir, "server.db")];
    if (tls) args.push("--tls-cert", tls.cert, "--tls-key", tls.key);
    const proc = spawn(serverBin, args, { stdio: ["ignore", "ignore", "pipe"] });
    return new Promise((resolve, reject) => {
      let err = "";
      const timer = setTimeout(() => reject(new Error(`the server did not start: ${err}`)), PATIENCE_MS);
      proc.stderr.on("data", (d) => {
        err += d;
        const m = err.match(/listening on 127\.0\.0\.1:(\d+)/);
        if (m && !proc.port) {
          clearTimeout(timer);
          proc.port = Number(m[1]);
          const scheme = tls ? "https" : "http";
          proc.url = `${scheme}://127.0.0.1:${proc.port}/`;
          proc.origin = `${scheme}://127.0.0.1:${proc.port}`;
          proc.play = `${tls ? "wss" : "ws"}://127.0.0.1:${proc.port}/play`;
          proc.stop = () => { proc.kill("SIGTERM"); fs.rmSync(dir, { recursive: true, force: true }); };
          resolve(proc);
        }
      });
      proc.on("exit", (code) => reject(new Error(`the server ended (${code}): ${err}`)));
    });
  }

  // A self-signed certificate for 127.0.0.1 made with openssl in `dir`: { cert, key, spki },
  // spki the base64 SHA-256 of its public key, as Chromium's switch names one key to trust.
  function makeCertificate(dir) {
    const tls = { cert: path.join(dir, "cert.pem"), key: path.join(dir, "key.pem") };
    execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", tls.key, "-out", tls.cert],
                 { stdio: "ignore" });
    const publicKey = execFileSync("openssl", ["x509", "-pubkey", "-noout", "-in", tls.cert]);
    const der = execFileSync("openssl", ["pkey", "-pubin", "-outform", "der"], { input: publicKey });
    tls.spki = require("crypto").createHash("sha256").update(der).digest("base64");
    return tls;
  }

  // A port of 127.0.0.1 free a moment ago, for a program that cannot pick one and say it.
  function freePort() {
    return new Promise((resolve, reject) => {
      const probe = require("net").createServer();
      probe.on("error", reject);
      probe.listen(0, "127.0.0.1", () => {
        const { port } = probe.address();
        probe.close(() => resolve(port));
      });
    });
  }

  // Resolves once something accepts on the port (within the patience).
  async function waitForPort(port) {
    for (const until = Date.now() + PATIENCE_MS; Date.now() < until;) {
      const up = await new Promise((resolve) => {
        const c = require("net").connect(port, "127.0.0.1", () => { c.end(); resolve(true); });
        c.on("error", () => resolve(false));
      });
      if (up) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`nothing accepted on port ${port}`);
  }

  // The code on a picture file, or null while none can be read off it.
  function codeOn(file) {
    try {
      return execFileSync(readerBin, [file], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
    } catch (e) {
      return null;
    }
  }

  // The code the page shows, once it shows one.
  async function pageCode(page) {
    const file = path.join(os.tmpdir(), `kalvora-code-${process.pid}.ppm`);
    const until = Date.now() + PATIENCE_MS;
    let rgb = null;
    while (Date.now() < until) {
      rgb = await b.canvasRgb(page);
      fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${pic.W} ${pic.H}\n255\n`, "latin1"), rgb]));
      const code = codeOn(file);
      fs.rmSync(file, { force: true });
      if (code) return code;
      await new Promise((r) => setTimeout(r, 100));
    }
    const shown = path.join(picturesDir, "online-no-code-page.png");
    pic.writePng(shown, rgb);
    throw new Error(`the page showed no code: ${shown}`);
  }

  // The page opened from the server, without waiting for it to wait for input: a page that
  // joins waits for the network first.
  async function openPage(browser, server, query = "", viewport = { width: 500, height: 700 }) {
    const page = await browser.newPage();
    return loaded(page, server, query, viewport);
  }

  // A page opened and started at the server's address with `query` (a query or a fragment).
  async function loaded(page, server, query, viewport = { width: 500, height: 700 }) {
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    await page.setViewport(viewport);
    await page.goto(server.url + query);
    await page.waitForFunction(() => window.Module && Module.started, { timeout: PATIENCE_MS });
    return page;
  }

  async function waitForBanner(page) {
    const until = Date.now() + PATIENCE_MS;
    while (Date.now() < until) {
      if (pic.rgbAt(await b.canvasRgb(page), ...BANNER) === COLOURS.RED) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error("no result banner came");
  }

  function expectBallInBottomGoal(rgb, what) {
    assert.notStrictEqual(pic.rgbAt(rgb, ...BOTTOM_GOAL_BALL), COLOURS.SLATE, `${what}: the ball in the bottom goal`);
  }

  // The desktop game creates and plays the top side, one step down a turn; the page joins
  // with ?join=CODE and plays the bottom side the same way until its third turn ends in its
  // own goal. The desktop game then goes back to its menu and exits.
  async function pageAgainstDesktop(browser, served) {
    const server = await startServer(served.site);
    try {
      await playPageAgainstDesktop(browser, server, []);
    } finally {
      server.stop();
    }
  }

  // The match of pageAgainstDesktop on a running server, the desktop game given `args` too.
  async function playPageAgainstDesktop(browser, server, args) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-creator-"));
    try {
      const picture = path.join(dir, "code.ppm");
      const down = `key ${DOWN.code}`;
      const script = `key 111; key 99; @1500 picture ${picture}; ${down}; ${down}; ${down}; click 160 480`;
      const creator = spawn(headlessBin, [...args, "--server", server.play],
                            { cwd: dir, stdio: "ignore",
                              env: { ...process.env, KALVORA_SCRIPT: script, XDG_CONFIG_HOME: path.join(dir, "config"),
                                     XDG_STATE_HOME: path.join(dir, "state") } });
      const exited = new Promise((r) => creator.on("exit", (code) => r(code)));
      let code = null;
      for (const until = Date.now() + PATIENCE_MS; !code && Date.now() < until;) {
        await new Promise((r) => setTimeout(r, 100));
        if (fs.existsSync(picture) && fs.statSync(picture).size >= pic.W * pic.H * 3) code = codeOn(picture);
      }
      assert.ok(code, "no code could be read off the desktop game's screen");
      const page = await openPage(browser, server, `?join=${code.toLowerCase()}`);  // any case joins
      for (let turn = 0; turn < 3; ++turn) {
        await b.waitIdle(page, PATIENCE_MS);
        await page.keyboard.press(DOWN.name);
      }
      await waitForBanner(page);
      expectBallInBottomGoal(await b.canvasRgb(page), "the page");
      assert.strictEqual(await exited, 0, "the desktop game did not end its match and exit");
      assert.deepStrictEqual(page.errors, []);
      await page.close();
      return code;
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  // The same match with the page loaded over https from a server with a certificate the
  // test makes: the page must then play over wss:// to its own origin. Chromium trusts that
  // one key (by the SHA-256 of its public key, its switch for exactly that) and checks all
  // else as ever; the desktop game trusts the certificate by --ca-file.
  async function pageOverHttps(_browser, served) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-tls-"));
    const tls = makeCertificate(dir);
    const server = await startServer(served.site, tls);
    const browser = await b.launch([`--ignore-certificate-errors-spki-list=${tls.spki}`]);
    try {
      assert.ok(server.url.startsWith("https://"));
      await playPageAgainstDesktop(browser, server, ["--ca-file", tls.cert]);
    } finally {
      await b.close(browser);
      server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  // The desktop game creates the match as above; a phone's page joins it with taps alone:
  // the menu's online line, "Join" (which brings up the phone's keyboard), the code typed
  // on it (half letter by letter, half pasted; a tap brings the keyboard back once it is put
  // away) and its Enter; then each of its turns a tap
  // on the point below the ball, the third into its own goal.
  async function phoneJoinsByTaps(browser, served) {
    const server = await startServer(served.site);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-creator-"));
    try {
      const picture = path.join(dir, "code.ppm");
      const down = `key ${DOWN.code}`;
      const script = `key 111; key 99; @1500 picture ${picture}; ${down}; ${down}; ${down}; click 160 480`;
      const creator = spawn(headlessBin, ["--server", `ws://127.0.0.1:${server.port}/play`],
                            { cwd: dir, stdio: "ignore",
                              env: { ...process.env, KALVORA_SCRIPT: script, XDG_CONFIG_HOME: path.join(dir, "config") } });
      const exited = new Promise((r) => creator.on("exit", (code) => r(code)));
      const phone = { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
      const page = await openPage(browser, server, "", phone);
      await b.waitIdle(page, PATIENCE_MS);
      await b.tap(page, ...ONLINE_LINE);
      await b.waitIdle(page, PATIENCE_MS);
      await b.tap(page, ...JOIN);
      await b.waitIdle(page, PATIENCE_MS);
      assert.strictEqual(await page.evaluate(() => Module.textWanted), true, "the code's screen asks for no text");
      // The tap on "Join" brings up the keyboard; put away, a tap brings it back.
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), "typing", "no keyboard after \"Join\"");
      await page.evaluate(() => document.activeElement.blur());
      await b.tap(page, 250, 400);
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), "typing", "a tap did not bring up the keyboard");
      let code = null;
      for (const until = Date.now() + PATIENCE_MS; !code && Date.now() < until;) {
        await new Promise((r) => setTimeout(r, 100));
        if (fs.existsSync(picture) && fs.statSync(picture).size >= pic.W * pic.H * 3) code = codeOn(picture);
      }
      assert.ok(code, "no code could be read off the desktop game's screen");
      const client = await b.devtools(page);
      for (const letter of code.slice(0, 4).toLowerCase()) await client.send("Input.insertText", { text: letter });
      await client.send("Input.insertText", { text: code.slice(4) });  // as a paste brings it
      await b.waitIdle(page, PATIENCE_MS);
      await page.keyboard.press("Enter");
      for (const y of [450, 550, 650]) {
        await b.waitIdle(page, PATIENCE_MS);
        await b.tap(page, 250, y);
      }
      await waitForBanner(page);
      expectBallInBottomGoal(await b.canvasRgb(page), "the phone");
      assert.strictEqual(await page.evaluate(() => [Module.textWanted, document.activeElement.id].join()), "false,kalvora",
                         "the keyboard stayed after the code was sent");
      assert.strictEqual(await exited, 0, "the desktop game did not end its match and exit");
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    } finally {
      server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  // One page creates (the menu's key O, then C) and plays the top side; a second joins
  // with the code the first shows and plays the bottom side, into its own goal.
  async function twoPages(browser, served) {
    const server = await startServer(served.site);
    try {
      const creator = await openPage(browser, server);
      await b.waitIdle(creator, PATIENCE_MS);
      await creator.keyboard.press("o");
      await b.waitIdle(creator, PATIENCE_MS);
      await creator.keyboard.press("c");
      const code = await pageCode(creator);
      const joiner = await openPage(browser, server, `?join=${code}`);
      for (let turn = 0; turn < 3; ++turn) {
        for (const page of [creator, joiner]) {
          await b.waitIdle(page, PATIENCE_MS);
          await page.keyboard.press(DOWN.name);
        }
      }
      await waitForBanner(creator);
      await waitForBanner(joiner);
      const [a, z] = [await b.canvasRgb(creator), await b.canvasRgb(joiner)];
      expectBallInBottomGoal(a, "the creator");
      expectBallInBottomGoal(z, "the joiner");
      // The two banners differ ("You win!" and "Friend wins!"): the first letters' pixels do.
      const box = (rgb) => { let s = ""; for (let y = 301; y < 330; ++y) for (let x = 111; x < 160; ++x) s += pic.rgbAt(rgb, x, y) === COLOURS.WHITE ? 1 : 0; return s; };
      assert.notStrictEqual(box(a), box(z), "both pages show the same banner");
      assert.deepStrictEqual(creator.errors, []);
      assert.deepStrictEqual(joiner.errors, []);
      await creator.close();
      await joiner.close();
    } finally {
      server.stop();
    }
  }

  // A page joins by an invitation's fragment (#join=CODE) and plays one turn; reloaded, it
  // offers the match it kept in its local storage, Enter resumes it, and the match is played
  // to the end as if nothing happened. The joiner plays in a browser context of its own: two
  // pages of one origin would share the one kept match.
  async function reloadedMidMatch(browser, served) {
    const server = await startServer(served.site);
    const context = await browser.createBrowserContext();
    try {
      const creator = await openPage(browser, server);
      await b.waitIdle(creator, PATIENCE_MS);
      await creator.keyboard.press("o");
      await b.waitIdle(creator, PATIENCE_MS);
      await creator.keyboard.press("c");
      const code = await pageCode(creator);
      const joiner = await loaded(await context.newPage(), server, `#join=${code}`);
      for (const page of [creator, joiner]) {
        await b.waitIdle(page, PATIENCE_MS);
        await page.keyboard.press(DOWN.name);
      }
      await b.waitIdle(creator, PATIENCE_MS);  // the creator's next turn waits: the joiner's went through
      const kept = await joiner.evaluate(() => window.localStorage.getItem("kalvora.online"));
      assert.ok(kept && kept.includes(`code=${code}`), `the page keeps its match: ${kept}`);
      assert.strictEqual(await joiner.evaluate(() => window.location.hash), "", "the fragment is read and taken off");
      // 2. Reloaded: the kept match's screen; Enter resumes it.
      await joiner.reload();
      await joiner.waitForFunction(() => window.Module && Module.started, { timeout: PATIENCE_MS });
      await b.waitIdle(joiner, PATIENCE_MS);
      await joiner.keyboard.press("Enter");
      for (let turn = 1; turn < 3; ++turn) {
        for (const page of [creator, joiner]) {
          await b.waitIdle(page, PATIENCE_MS);
          await page.keyboard.press(DOWN.name);
        }
      }
      await waitForBanner(creator);
      await waitForBanner(joiner);
      expectBallInBottomGoal(await b.canvasRgb(creator), "the creator");
      expectBallInBottomGoal(await b.canvasRgb(joiner), "the resumed joiner");
      // Once the banner has gone, the match is over for the game too: nothing is kept.
      await joiner.waitForFunction(() => window.localStorage.getItem("kalvora.online") === null,
                                   { timeout: PATIENCE_MS });
      assert.deepStrictEqual(creator.errors, []);
      assert.deepStrictEqual(joiner.errors, []);
      await creator.close();
    } finally {
      await context.close();
      server.stop();
    }
  }

  // "Play anyone" in the page: its first use makes the player key (from the browser's
  // crypto.getRandomValues, through the game's own C++) and asks the name; both are kept in
  // the page's local storage, apart from the settings. Reloaded, the page plays as the same
  // player: the name is not asked again, so what is typed then changes nothing.
  async function playerKeptInStorage(browser, served) {
    const server = await startServer(served.site);
    const context = await browser.createBrowserContext();
    const PLAYER = /^key=[0-9a-f]{32}\nname=Ann\n$/;
    try {
      const page = await context.newPage();
      page.errors = [];
      page.on("pageerror", (e) => page.errors.push(e.message));
      await page.setViewport({ width: 500, height: 700 });
      await page.goto(server.url);
      await page.waitForFunction(() => window.Module && Module.started, { timeout: PATIENCE_MS });
      await b.waitIdle(page, PATIENCE_MS);
      await page.keyboard.press("o");
      await b.waitIdle(page, PATIENCE_MS);
      await page.keyboard.press("a");
      await b.waitIdle(page, PATIENCE_MS);
      await page.keyboard.type("Ann");
      await page.keyboard.press("Enter");
      await page.waitForFunction((re) => new RegExp(re).test(window.localStorage.getItem("kalvora.player") || ""),
                                 { timeout: PATIENCE_MS }, PLAYER.source);
      const kept = await page.evaluate(() => window.localStorage.getItem("kalvora.player"));
      const settings = await page.evaluate(() => window.localStorage.getItem("kalvora.settings")) || "";
      assert.ok(!settings.includes(kept.slice(4, 36)), `the key is in the settings: ${settings}`);
      // The queue waits on the network, not on input: Escape is read there (or on the way
      // there) whenever it comes.
      await page.keyboard.press("Escape");  // out of the queue
      await b.waitIdle(page, PATIENCE_MS);
      await page.reload();
      await page.waitForFunction(() => window.Module && Module.started, { timeout: PATIENCE_MS });
      await b.waitIdle(page, PATIENCE_MS);
      await page.keyboard.press("o");
      await b.waitIdle(page, PATIENCE_MS);
      await page.keyboard.press("a");  // straight to the queue: no name asked
      await page.keyboard.type("Zed");
      await page.keyboard.press("Enter");
      await page.keyboard.press("Escape");
      await b.waitIdle(page, PATIENCE_MS);
      assert.strictEqual(await page.evaluate(() => window.localStorage.getItem("kalvora.player")), kept,
                         "the same player after the reload");
      assert.deepStrictEqual(page.errors, []);
    } finally {
      await context.close();
      server.stop();
    }
  }

  // "Create a match" in the page: a click on the code offers the invitation link to the
  // browser's share sheet; in a browser without one, Ctrl+C puts it on the clipboard. Both
  // are stood in for by the test, which records what they were given.
  async function invitationHandedOver(browser, served) {
    const server = await startServer(served.site);
    try {
      for (const how of ["share", "clipboard"]) {
        const page = await browser.newPage();
        await page.evaluateOnNewDocument((how) => {
          window.handedOver = [];
          const record = (url) => { window.handedOver.push(url); return Promise.resolve(); };
          if (how === "share") {
            navigator.share = (data) => record(data.url);
          } else {
            Object.defineProperty(navigator, "share", { value: undefined, configurable: true });
            Object.defineProperty(navigator, "clipboard", { value: { writeText: record }, configurable: true });
          }
        }, how);
        await loaded(page, server, "");
        await b.waitIdle(page, PATIENCE_MS);
        await page.keyboard.press("o");
        await b.waitIdle(page, PATIENCE_MS);
        await page.keyboard.press("c");
        const code = await pageCode(page);
        if (how === "share") {
          await b.click(page, 250, 410);  // on the code
        } else {
          await page.keyboard.down("Control");
          await page.keyboard.press("c");
          await page.keyboard.up("Control");
        }
        await page.waitForFunction(() => window.handedOver.length > 0, { timeout: PATIENCE_MS });
        assert.deepStrictEqual(await page.evaluate(() => window.handedOver), [`${server.origin}/#join=${code}`], how);
        assert.deepStrictEqual(page.errors, []);
        await page.close();
      }
    } finally {
      server.stop();
    }
  }

  // The page under a path prefix behind the shipped nginx configuration (its location moved
  // to /kalvora/, as its comment says): loaded from https://127.0.0.1:PORT/kalvora/, the page
  // finds its server at wss://127.0.0.1:PORT/kalvora/play and plays the desktop game's match.
  async function pageUnderAPrefix(_browser, served) {
    const nginx = "/usr/sbin/nginx";
    assert.ok(fs.existsSync(nginx), "nginx is not installed (scripts/install_deps.sh installs it)");
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-prefix-"));
    const tls = makeCertificate(dir);
    const server = await startServer(served.site);
    const port = await freePort();
    let site = fs.readFileSync(path.join(__dirname, "..", "..", "data", "server", "nginx-kalvora.conf"), "utf8");
    const change = (from, to) => {
      assert.ok(site.includes(from), `the shipped nginx file has no "${from}"`);
      site = site.replace(from, to);
    };
    change("listen 443 ssl;", `listen 127.0.0.1:${port} ssl;`);
    change("listen [::]:443 ssl;", "");
    change("/etc/letsencrypt/live/kalvora.example.org/fullchain.pem", tls.cert);
    change("/etc/letsencrypt/live/kalvora.example.org/privkey.pem", tls.key);
    change("/var/log/nginx/kalvora.access.log", path.join(dir, "access.log"));
    change("location / {", "location /kalvora/ {");
    change("proxy_pass http://127.0.0.1:7613;", `proxy_pass http://127.0.0.1:${server.port}/;`);
    fs.writeFileSync(path.join(dir, "kalvora.conf"), site);
    const temp = ["client_body", "proxy", "fastcgi", "uwsgi", "scgi"].map((t) => `${t}_temp_path ${dir}/${t};`).join(" ");
    fs.writeFileSync(path.join(dir, "nginx.conf"),
                     `daemon off; master_process off; worker_processes 1; pid ${dir}/nginx.pid; error_log ${dir}/error.log;\n` +
                     `events { worker_connections 64; }\nhttp { access_log ${dir}/other.log; ${temp} include ${dir}/kalvora.conf; }\n`);
    const proxy = spawn(nginx, ["-e", path.join(dir, "error.log"), "-c", path.join(dir, "nginx.conf")], { stdio: "ignore" });
    const browser = await b.launch([`--ignore-certificate-errors-spki-list=${tls.spki}`]);
    try {
      await waitForPort(port);
      const behind = { ...server, url: `https://127.0.0.1:${port}/kalvora/`, play: `wss://127.0.0.1:${port}/kalvora/play` };
      await playPageAgainstDesktop(browser, behind, ["--ca-file", tls.cert]);
      assert.match(fs.readFileSync(path.join(dir, "access.log"), "utf8"), /GET \/kalvora\/play /);
    } finally {
      await b.close(browser);
      proxy.kill("SIGTERM");
      server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  // The page behind the shipped HAProxy configuration, terminating TLS: loaded from
  // https://127.0.0.1:PORT/, it plays the desktop game's match on wss:// through HAProxy, and
  // HAProxy's log names the join link's path without its code.
  async function pageBehindHaproxy(_browser, served) {
    const haproxy = "/usr/sbin/haproxy";
    assert.ok(fs.existsSync(haproxy), "HAProxy is not installed (scripts/install_deps.sh installs it)");
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-haproxy-"));
    const tls = makeCertificate(dir);
    const server = await startServer(served.site);
    const port = await freePort();
    let cfg = fs.readFileSync(path.join(__dirname, "..", "..", "data", "server", "haproxy-kalvora.cfg"), "utf8");
    const change = (from, to) => {
      assert.ok(cfg.includes(from), `the shipped HAProxy file has no "${from}"`);
      cfg = cfg.replace(from, to);
    };
    const both = path.join(dir, "both.pem");
    fs.writeFileSync(both, fs.readFileSync(tls.cert, "utf8") + fs.readFileSync(tls.key, "utf8"));
    change("bind :443 ssl crt /etc/haproxy/certs/kalvora.pem", `bind 127.0.0.1:${port} ssl crt ${both}`);
    change("log /dev/log local0", "log stdout format raw local0");
    change("user haproxy\n", "");
    change("group haproxy\n", "");
    change("server game 127.0.0.1:7613", `server game 127.0.0.1:${server.port}`);
    fs.writeFileSync(path.join(dir, "haproxy.cfg"), cfg);
    const log = fs.openSync(path.join(dir, "haproxy.log"), "a");
    const proxy = spawn(haproxy, ["-db", "-f", path.join(dir, "haproxy.cfg")], { stdio: ["ignore", log, log] });
    const browser = await b.launch([`--ignore-certificate-errors-spki-list=${tls.spki}`]);
    try {
      await waitForPort(port);
      const behind = { ...server, url: `https://127.0.0.1:${port}/`, play: `wss://127.0.0.1:${port}/play` };
      const code = await playPageAgainstDesktop(browser, behind, ["--ca-file", tls.cert]);
      const logged = fs.readFileSync(path.join(dir, "haproxy.log"), "utf8");
      assert.match(logged, /GET \/ /, "the page's request is in HAProxy's log");
      assert.ok(!logged.toUpperCase().includes(code), `the room's code is in HAProxy's log:\n${logged}`);
    } finally {
      await b.close(browser);
      proxy.kill("SIGTERM");
      fs.closeSync(log);
      server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  // The page plays a friend's match as a player kept in its local storage, the desktop game
  // creating it as above; then "History" lists it and a click opens it in the replay, its
  // beginning and (End) its end. Each picture is the desktop game's, given the same player
  // and the same input on the same server.
  async function pastMatchReplayed(browser, served) {
    const server = await startServer(served.site);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-history-"));
    const PLAYER = "key=00112233445566778899aabbccddeeff\nname=Ann\n";
    try {
      const setter = await openPage(browser, server);
      await setter.evaluate((p) => window.localStorage.setItem("kalvora.player", p), PLAYER);
      await setter.close();
      await playPageAgainstDesktop(browser, server, []);
      // The desktop game, the same player kept: the list, the replay's beginning and its end.
      fs.mkdirSync(path.join(dir, "config", "kalvora"), { recursive: true });
      fs.writeFileSync(path.join(dir, "config", "kalvora", "player"), PLAYER, { mode: 0o600 });
      const LINE = [215, 85], END = 0xF72B;
      const shots = ["list", "first", "last"].map((n) => path.join(dir, `${n}.ppm`));
      const script = [`key 111`, `key 104`, `picture ${shots[0]}`, `click ${LINE[0]} ${LINE[1]}`, `picture ${shots[1]}`,
                      `key ${END}`, `picture ${shots[2]}`, "key 27", "key 27", "key 27", "close"].join("; ");
      execFileSync(headlessBin, ["--server", server.play],
                   { cwd: dir, stdio: "ignore",
                     env: { ...process.env, KALVORA_SCRIPT: script, TZ: "UTC", XDG_CONFIG_HOME: path.join(dir, "config"),
                            XDG_STATE_HOME: path.join(dir, "state") } });
      // The match page was closed during its banner, its kept match not yet forgotten.
      const page = await openPage(browser, server);
      await page.evaluate(() => window.localStorage.removeItem("kalvora.online"));
      await page.emulateTimezone("UTC");
      await page.reload();
      await page.waitForFunction(() => window.Module && Module.started, { timeout: PATIENCE_MS });
      const expectSame = async (name, file) => {
        const rgb = await b.canvasRgb(page), desktop = pic.readPpm(file);
        const d = pic.compare(rgb, desktop);
        if (d.count === 0) return;
        pic.writePng(path.join(picturesDir, `history-${name}-page.png`), rgb);
        pic.writePng(path.join(picturesDir, `history-${name}-desktop.png`), desktop);
        assert.fail(`history, ${name}: ${d.count} pixels differ from the desktop's, within (${d.left},${d.top})-` +
                    `(${d.right},${d.bottom}); pictures in ${picturesDir}/history-${name}-*.png`);
      };
      await b.waitIdle(page, PATIENCE_MS);
      await page.keyboard.press("o");
      await b.waitIdle(page, PATIENCE_MS);
      await page.keyboard.press("h");
      await b.waitIdle(page, PATIENCE_MS);
      await expectSame("list", shots[0]);
      await b.click(page, ...LINE);
      await b.waitIdle(page, PATIENCE_MS);
      await expectSame("first", shots[1]);
      await page.keyboard.press("End");
      await b.waitIdle(page, PATIENCE_MS);
      await expectSame("last", shots[2]);
      assert.strictEqual(pic.rgbAt(await b.canvasRgb(page), ...BANNER), COLOURS.RED, "the match's result at its end");
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    } finally {
      server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  return {
    "online: the page joins a desktop game's match through the server and plays it to the end": pageAgainstDesktop,
    "online: the page lists its past matches and replays one as the desktop game does": pastMatchReplayed,
    "online: the page hands an invitation link to the share sheet, or the clipboard without one": invitationHandedOver,
    "online: a page reloaded mid-match resumes its match and finishes it": reloadedMidMatch,
    "online: two pages play a whole match through the server": twoPages,
    "online: the page makes its player key once and keeps it with the name in its local storage": playerKeptInStorage,
    "online: the page loaded over https plays a desktop game's match over wss": pageOverHttps,
    "online: a phone joins by taps, typing the code on its own keyboard": phoneJoinsByTaps,
    "online: the page under a path prefix behind nginx plays over wss beside it": pageUnderAPrefix,
    "online: the page behind HAProxy plays over wss, no room code in its log": pageBehindHaproxy,
  };
};
