// A static file server for the page, as a web host would serve it: the types browsers
// insist on (WebAssembly must come as application/wasm), files sent compressed to a
// browser that takes them (the copies compressed ahead, name.br or name.gz, when the
// folder has them), a bad address answered with 400 and never a crash, and a count
// of the bytes it sent. By default only this machine can reach it (127.0.0.1).
"use strict";
const http = require("http");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".data": "application/octet-stream",
};
// Sent gzipped to a browser that accepts it; these shrink well.
const COMPRESSED = new Set([".html", ".js", ".wasm", ".webmanifest", ".svg"]);

// The page in a folder: an installed page's index.html, else the build tree's kalvora.html.
function pageName(root) {
  return fs.existsSync(path.join(root, "index.html")) ? "index.html" : "kalvora.html";
}

// The path of a request, decoded; null when it is no valid address.
function requestPath(url) {
  try {
    return decodeURIComponent(new URL(url, "http://x").pathname);
  } catch (e) {
    return null;  // a malformed escape such as %E0%A4%A
  }
}

// Serves the files of `root` (nothing above it) on `host`; resolves to
// { server, url, stats }, url being the page's address.
function serve(root, port = 0, host = "127.0.0.1") {
  root = path.resolve(root);
  const stats = { bytes: 0, requests: [] };
  const gzipped = new Map();  // file -> { mtimeMs, body }, so each file is compressed once
  const server = http.createServer((req, res) => {
    const answer = (status, headers, body, name) => {
      res.writeHead(status, headers).end(body);
      const bytes = body ? body.length : 0;
      stats.bytes += bytes;
      stats.requests.push({ name, status, bytes });
    };
    const name = requestPath(req.url);
    if (name === null || name.includes("\0")) {
      answer(400, { "Content-Type": "text/plain" }, "bad request\n", req.url);
      return;
    }
    const file = path.join(root, path.normalize(name === "/" ? "/" + pageName(root) : name));
    if (!file.startsWith(root + path.sep)) {
      answer(403, {}, null, name);
      return;
    }
    fs.stat(file, (statErr, info) => {
      if (statErr || !info.isFile()) {
        answer(404, { "Content-Type": "text/plain" }, "not found\n", name);
        return;
      }
      fs.readFile(file, (err, body) => {
        if (err) {
          answer(404, { "Content-Type": "text/plain" }, "not found\n", name);
          return;
        }
        const ext = path.extname(file);
        const headers = {
          "Content-Type": TYPES[ext] || "application/octet-stream",
          "Cache-Control": "no-cache",
          "Vary": "Accept-Encoding",
        };
        const accepts = req.headers["accept-encoding"] || "";
        const ahead = COMPRESSED.has(ext) && [["br", ".br"], ["gzip", ".gz"]].find(([coding, suffix]) =>
          new RegExp(`\\b${coding}\\b(?!;q=0(\\.0*)?\\b)`).test(accepts) && fs.existsSync(file + suffix));
        if (ahead) {
          body = fs.readFileSync(file + ahead[1]);
          headers["Content-Encoding"] = ahead[0];
        } else if (COMPRESSED.has(ext) && /\bgzip\b/.test(accepts)) {
          let cached = gzipped.get(file);
          if (!cached || cached.mtimeMs !== info.mtimeMs) {
            cached = { mtimeMs: info.mtimeMs, body: zlib.gzipSync(body, { level: 9 }) };
            gzipped.set(file, cached);
          }
          body = cached.body;
          headers["Content-Encoding"] = "gzip";
        }
        headers["Content-Length"] = body.length;
        answer(200, headers, req.method === "HEAD" ? null : body, name);
      });
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      const shown = host.includes(":") ? `[${host}]` : host;
      const page = pageName(root) === "index.html" ? "" : "kalvora.html";
      resolve({ server, url: `http://${shown}:${server.address().port}/${page}`, stats });
    });
  });
}

module.exports = { serve };

// The addresses other machines on the network reach this one by, for a server that
// listens on all of them.
function networkAddresses() {
  const found = [];
  for (const list of Object.values(os.networkInterfaces()))
    for (const a of list || [])
      if (!a.internal && a.family === "IPv4") found.push(a.address);
  return found;
}

// Run directly: serve_web.sh's server.
//   node server.js DIR [PORT] [HOST]     (default 8080, 127.0.0.1)
if (require.main === module) {
  const root = process.argv[2];
  const port = Number(process.argv[3] || 8080);
  const host = process.argv[4] || "127.0.0.1";
  if (!root || !fs.existsSync(path.join(root, pageName(root)))) {
    console.error(`usage: node server.js DIR [PORT] [HOST]  (no index.html or kalvora.html in ${root})`);
    process.exit(2);
  }
  serve(root, port, host).then(({ url }) => {
    const all = host === "0.0.0.0" || host === "::";
    const urls = all ? networkAddresses().map((a) => url.replace(/\/\/[^/]+:/, `//${a}:`)) : [url];
    console.log(`Kalvora! is served at ${urls.join("  ") || url}  (Ctrl+C stops the server)`);
  }, (err) => {
    console.error(`cannot serve on ${host}:${port}: ${err.message}`);
    process.exit(1);
  });
}
