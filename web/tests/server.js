// A static file server for the built page on 127.0.0.1, with the types browsers insist
// on (WebAssembly must come as application/wasm) and a count of the bytes it sent.
"use strict";
const http = require("http");
const fs = require("fs");
const path = require("path");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
};

// Serves the files of `root` (nothing above it); resolves to { server, url, stats }.
function serve(root, port = 0) {
  const stats = { bytes: 0, requests: [] };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(root, path.normalize(name === "/" ? "/kalvora.html" : name));
    if (!file.startsWith(path.resolve(root) + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
        stats.requests.push({ name, status: 404, bytes: 0 });
        return;
      }
      res.writeHead(200, {
        "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
        "Content-Length": body.length,
        "Cache-Control": "no-store",
      });
      res.end(body);
      stats.bytes += body.length;
      stats.requests.push({ name, status: 200, bytes: body.length });
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/kalvora.html`, stats });
    });
  });
}

module.exports = { serve };

// Run directly: serve_web.sh's server.
if (require.main === module) {
  const root = process.argv[2];
  const port = Number(process.argv[3] || 8080);
  if (!root || !fs.existsSync(path.join(root, "kalvora.html"))) {
    console.error(`usage: node server.js BUILD_DIR [PORT]  (no kalvora.html in ${root})`);
    process.exit(2);
  }
  serve(path.resolve(root), port).then(({ url }) => {
    console.log(`Kalvora! is served at ${url}  (Ctrl+C stops the server)`);
  }, (err) => {
    console.error(`cannot serve on 127.0.0.1:${port}: ${err.message}`);
    process.exit(1);
  });
}
