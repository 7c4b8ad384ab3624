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
  async function openPage(browser, server, query = "") {
    const page = await browser.newPage();
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    await page.setViewport({ width: 500, height: 700 });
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
                              env: { ...process.env, KALVORA_SCRIPT: script, XDG_CONFIG_HOME: path.join(dir, "config") } });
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

  return {
    "online: the page joins a desktop game's match through the server and plays it to the end": pageAgainstDesktop,
    "online: two pages play a whole match through the server": twoPages,
    "online: the page loaded over https plays a desktop game's match over wss": pageOverHttps,
    "online: the page under a path prefix behind nginx plays over wss beside it": pageUnderAPrefix,
    "online: the page behind HAProxy plays over wss, no room code in its log": pageBehindHaproxy,
  };
};
