// Pictures of the game for the page's tests: RGB buffers of 500 by 700, read from the
// headless desktop program's PPM files, compared pixel by pixel, and written as PNG (the
// page's, the desktop's and a difference image) when they differ.
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const W = 500, H = 700;

// The game's colour numbers that the tests look for, as RGB.
const COLOURS = {
  BLACK: 0x000000, RED: 0xff0000, SLATE: 0x2f4f4f, SEA_GREEN: 0x20b2aa, PINK: 0xdb7093,
  WHITE: 0xffffff, NEAR_WHITE: 0xf0f8ff, LIGHT_CYAN: 0x55ffff, YELLOW: 0xffff55,
};

function readPpm(file) {
  const data = fs.readFileSync(file);
  const header = data.toString("latin1", 0, 20).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header || Number(header[1]) !== W || Number(header[2]) !== H) throw new Error(`${file}: not a 500x700 PPM`);
  return data.subarray(header[0].length);
}

function rgbAt(rgb, x, y) {
  const i = (y * W + x) * 3;
  return (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
}

// Number of differing pixels and the box around them.
function compare(a, b) {
  let count = 0, left = W, top = H, right = -1, bottom = -1;
  for (let y = 0; y < H; ++y)
    for (let x = 0; x < W; ++x) {
      const i = (y * W + x) * 3;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) {
        ++count;
        left = Math.min(left, x); right = Math.max(right, x);
        top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
    }
  return { count, left, top, right, bottom };
}

// Red where the two differ, the first picture dimmed elsewhere.
function differenceImage(a, b) {
  const out = Buffer.alloc(W * H * 3);
  for (let i = 0; i < W * H * 3; i += 3) {
    const same = a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2];
    out[i] = same ? a[i] >> 2 : 255;
    out[i + 1] = same ? a[i + 1] >> 2 : 0;
    out[i + 2] = same ? a[i + 2] >> 2 : 0;
  }
  return out;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(body.length);
  const tb = Buffer.concat([Buffer.from(type, "latin1"), body]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(tb));
  return Buffer.concat([len, tb, crc]);
}

function writePng(file, rgb) {
  const raw = Buffer.alloc((W * 3 + 1) * H);
  for (let y = 0; y < H; ++y) rgb.copy(raw, y * (W * 3 + 1) + 1, y * W * 3, (y + 1) * W * 3);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(W, 0);
  ihdr.writeUInt32BE(H, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr), chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0)),
  ]));
}

// A PNG as the browser's screenshots give it (8 bits a channel, RGB or RGBA, not
// interlaced): { width, height, rgb } with 3 bytes a pixel, row by row.
function readPng(data) {
  const width = data.readUInt32BE(16), height = data.readUInt32BE(20);
  const depth = data[24], type = data[25], interlace = data[28];
  if (depth !== 8 || (type !== 2 && type !== 6) || interlace !== 0) throw new Error(`a PNG of type ${type}, depth ${depth}`);
  const idat = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at), kind = data.toString("latin1", at + 4, at + 8);
    if (kind === "IDAT") idat.push(data.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const channels = type === 6 ? 4 : 3, stride = width * channels;
  const rows = Buffer.alloc(height * stride);
  // Each row's filter undone against the row above (0 above the first).
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += up;
      else if (filter === 3) v += (a + up) >> 1;
      else if (filter === 4) {
        const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      rows[y * stride + i] = v & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += channels) {
    rgb[i] = rows[j];
    rgb[i + 1] = rows[j + 1];
    rgb[i + 2] = rows[j + 2];
  }
  return { width, height, rgb };
}

// The rectangle (left, top) of size w by h of a bigger RGB picture `from`, each of its
// pixels scaled down by `factor` (the top-left one of each factor-by-factor square kept),
// and whether every square is of one colour: a whole-factor picture gives back the game's.
function unscale(from, left, top, factor) {
  const rgb = Buffer.alloc(W * H * 3);
  let uneven = 0;
  for (let y = 0; y < H; ++y)
    for (let x = 0; x < W; ++x) {
      const at = (fx, fy) => ((top + y * factor + fy) * from.width + left + x * factor + fx) * 3;
      const first = at(0, 0);
      for (let fy = 0; fy < factor; ++fy)
        for (let fx = 0; fx < factor; ++fx) {
          const i = at(fx, fy);
          if (from.rgb[i] !== from.rgb[first] || from.rgb[i + 1] !== from.rgb[first + 1] || from.rgb[i + 2] !== from.rgb[first + 2]) ++uneven;
        }
      from.rgb.copy(rgb, (y * W + x) * 3, first, first + 3);
    }
  return { rgb, uneven };
}

module.exports = { W, H, COLOURS, readPpm, rgbAt, compare, differenceImage, writePng, readPng, unscale };
