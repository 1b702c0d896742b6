// The studio's module (quorvane-studio.js, tools/studio) under Node, against the desktop tools
// of the same build: each call gives the bytes and the words that quorvane-font and
// quorvane-pcx give for the same files, and the preview is the headless run's screen at the
// title's key wait. One module serves every call, so that a refused call is seen to leave it
// usable. Run by CTest (Studio.ModuleUnderNode) on the module that the web page's fixture builds,
// with its paths in the environment:
//   QUORVANE_STUDIO_DIR  the web build's folder (quorvane-studio.js and .wasm)
//   QUORVANE_FONT, QUORVANE_PCX, QUORVANE_EXE  the desktop quorvane-font, quorvane-pcx, quorvane
//   QUORVANE_SOURCE_DIR  the source tree (its shipped font source and data)
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');

const need = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this through CTest (Studio.ModuleUnderNode)`);
  return value;
};
const studioDir = need('QUORVANE_STUDIO_DIR');
const source = need('QUORVANE_SOURCE_DIR');
const tools = { font: need('QUORVANE_FONT'), pcx: need('QUORVANE_PCX') };
const game = need('QUORVANE_EXE');

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-studio-'));
test.after(() => fs.rmSync(temp, { recursive: true, force: true }));

// ---- Files the tests make: PNGs of each kind, BDF fonts, and the headless run's frames read back.

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
};
const channels = { 0: 1, 2: 3, 3: 1, 6: 4 };
// A PNG of 8 bits a sample: colour type 0 (grey), 2 (RGB), 3 (palette) or 6 (RGBA), whose
// pixel at (x, y) is pixel(x, y), an array of its samples.
function makePng(width, height, colourType, pixel, { palette, alphas } = {}) {
  const n = channels[colourType];
  const raw = Buffer.alloc(height * (1 + width * n));
  for (let y = 0, at = 0; y < height; y++) {
    raw[at++] = 0;
    for (let x = 0; x < width; x++) for (const v of pixel(x, y)) raw[at++] = v;
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = colourType;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    ...(palette ? [chunk('PLTE', Buffer.from(palette.flat()))] : []),
    ...(alphas ? [chunk('tRNS', Buffer.from(alphas))] : []),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The palette indices and palette of an 8-bit palette PNG without interlacing (the frames).
function readPalettePng(file) {
  const bytes = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, palette = null;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.deepEqual([data[8], data[9], data[12]], [8, 3, 0], `${file} is not an 8-bit palette PNG`);
    } else if (type === 'PLTE') palette = data;
    else if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const pixels = Buffer.alloc(width * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (width + 1)];
    for (let x = 0; x < width; x++) {
      const v = raw[y * (width + 1) + 1 + x];
      const a = x > 0 ? pixels[y * width + x - 1] : 0, b = y > 0 ? pixels[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? pixels[(y - 1) * width + x - 1] : 0;
      const paeth = () => {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      };
      const predicted = [0, a, b, (a + b) >> 1, paeth()][filter];
      pixels[y * width + x] = (v + predicted) & 0xff;
    }
  }
  return { width, height, pixels, palette };
}

// A 320x200 picture of many colours: gradients with a little noise (the same each run).
const noise = (x, y) => ((x * 7919 + y * 104729) ^ (x * y)) % 41;
const rgb = (x, y) => [(x * 255) / 319 | 0, (y * 255) / 199 | 0, (x * y + noise(x, y)) % 256];
// Lettering across its middle, for a rising mask: light there, dark elsewhere.
const lettering = (x, y) => y >= 80 && y < 120 && (x >> 3) % 2 === 0;

const goodBdf = fs.readFileSync(path.join(source, 'data-src/fonts/6x9.bdf'));
// A font of one glyph: `box` its BBX, `rows` its bitmap, in a cell of ascent 3 and descent 1.
const bdf = (box, rows, { end = 'ENDFONT\n' } = {}) =>
  `STARTFONT 2.1\nFONT -test-\nSIZE 4 75 75\nFONTBOUNDINGBOX 5 4 0 -1\nSTARTPROPERTIES 2\nFONT_ASCENT 3\n` +
  `FONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nDWIDTH 5 0\nBBX ${box}\nBITMAP\n` +
  `${rows.join('\n')}\nENDCHAR\n${end}`;

// ---- The two sides: the desktop tool run in a folder, the module's call on the same names.

let studio;
const said = [];
test.before(async () => {
  const script = path.join(studioDir, 'quorvane-studio.js');
  if (!fs.existsSync(script))
    throw new Error(`no ${script}: the web build (Web.PageInHeadlessBrowsers.BuildPage, with emscripten) makes it`);
  const createStudio = require(script);
  // Node's fetch does not read files: the module is handed its wasm.
  studio = await createStudio({
    wasmBinary: fs.readFileSync(path.join(studioDir, 'quorvane-studio.wasm')),
    onMessage: (kind, text) => said.push([kind, text]),
  });
});

// Runs a desktop tool in a fresh folder holding `files`; its status, and what it printed as
// [kind, text]: "NAME: warning: TEXT" a warning, "NAME: note: TEXT" a note, any other line on
// standard error an error, and a line on standard output "info".
function desktop(tool, args, files) {
  const dir = fs.mkdtempSync(path.join(temp, 'desktop-'));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  const run = childProcess.spawnSync(tools[tool], args, { cwd: dir, encoding: 'latin1', timeout: 60000 });
  const prefix = `quorvane-${tool}: `;
  const lines = (text) => text.split('\n').filter((line) => line).map((line) => line.replace(prefix, ''));
  const messages = [
    ...lines(run.stderr).map((line) => {
      const kind = /^(warning|note): /.exec(line);
      return kind ? [kind[1], line.slice(kind[0].length)] : ['error', line];
    }),
    ...lines(run.stdout).map((line) => ['info', line]),
  ];
  return { status: run.status, messages, dir };
}

// Calls the module on `files` (written into its file system first), in its folder /; its
// answer and what it told the page, infos last as the desktop's are listed.
function module(call, args, files) {
  for (const [name, bytes] of Object.entries(files)) studio.FS.writeFile(name, bytes);
  said.length = 0;
  const status = studio.ccall(call, 'number', args.map(() => 'string'), args);
  const messages = [...said.filter(([kind]) => kind !== 'info'), ...said.filter(([kind]) => kind === 'info')];
  return { status, messages };
}

const exists = (file) => {
  try {
    studio.FS.stat(file);
    return true;
  } catch {
    return false;
  }
};
// What `file` holds in the module's file system (taken out of it, so that each case starts
// without it), or null.
function take(file) {
  if (!exists(file)) return null;
  const bytes = Buffer.from(studio.FS.readFile(file));
  studio.FS.unlink(file);
  return bytes;
}
const desktopFile = (run, name) => (fs.existsSync(path.join(run.dir, name)) ? fs.readFileSync(path.join(run.dir, name)) : null);

// The two sides agree: the same answer, words and files.
function sameAsDesktop(desktopRun, moduleRun, outputs) {
  assert.equal(moduleRun.status, desktopRun.status === 0 ? 0 : 1, 'the answer');
  assert.deepEqual(moduleRun.messages, desktopRun.messages, 'the words');
  for (const name of outputs) {
    const expected = desktopFile(desktopRun, name), got = take(name);
    assert.ok(expected === null ? got === null : got !== null && expected.equals(got), `${name}: not the desktop's`);
  }
}

// ---- studio_font: quorvane-font compile BDF FNT, and quorvane-font specimen FNT PNG.

test('studio_font compiles the shipped font and draws its specimen as quorvane-font does', () => {
  const files = { '6x9.bdf': goodBdf };
  const compiled = desktop('font', ['compile', '6x9.bdf', 'basic9.fnt'], files);
  assert.equal(compiled.status, 0);
  const sheet = childProcess.spawnSync(tools.font, ['specimen', 'basic9.fnt', 'sheet.png'], { cwd: compiled.dir });
  assert.equal(sheet.status, 0);
  const run = module('studio_font', ['6x9.bdf', 'basic9.fnt', 'sheet.png'], files);
  sameAsDesktop(compiled, run, ['basic9.fnt', 'sheet.png']);
  assert.deepEqual(run.messages.map(([kind]) => kind), ['info']);
});

test('studio_font says what quorvane-font says of a font it cuts or refuses', async (t) => {
  const cases = {
    'ink outside the cell is cut off, with a warning': bdf('1 5 0 -1', ['80', '80', '80', '80', '80']),
    'a bitmap row that is not hexadecimal': bdf('1 2 0 0', ['80', 'zz']),
    'no ENDFONT': bdf('1 1 0 0', ['80'], { end: '' }),
    'a PNG where the font should be': makePng(2, 2, 0, () => [0]),
  };
  for (const [name, font] of Object.entries(cases)) {
    await t.test(name, () => {
      const files = { 'font.bdf': font };
      const compiled = desktop('font', ['compile', 'font.bdf', 'font.fnt'], files);
      sameAsDesktop(compiled, module('studio_font', ['font.bdf', 'font.fnt', ''], files), ['font.fnt']);
    });
  }
  // After the refusals the module still compiles.
  assert.equal(module('studio_font', ['6x9.bdf', 'again.fnt', ''], { '6x9.bdf': goodBdf }).status, 0);
  assert.ok(take('again.fnt'));
});

// ---- studio_title_png: quorvane-pcx topcx --title PNG PCX [--rising MASK].

test('studio_title_png gives the PCX and the words of topcx --title for a 320x200 PNG', async (t) => {
  const opaqueRgb = makePng(320, 200, 2, rgb);
  const mask = makePng(320, 200, 0, (x, y) => [lettering(x, y) ? 255 : 0]);
  // A palette PNG keeps its indices: some in the entries that rise last, some in entry 255,
  // which is not white.
  const palette = Array.from({ length: 256 }, (_, i) => [i, 255 - i, (i * 3) % 256]);
  const indexed = makePng(320, 200, 3, (x, y) => [(x + y) % 256], { palette });
  const cases = {
    RGB: { picture: opaqueRgb },
    'RGBA, its transparency put on black': {
      picture: makePng(320, 200, 6, (x, y) => [...rgb(x, y), (x * 255) / 319 | 0]),
    },
    'a palette PNG, kept as it is': { picture: indexed },
    'a palette PNG with transparency': {
      picture: makePng(320, 200, 3, (x, y) => [(x >> 2) % 16], { palette: palette.slice(0, 16), alphas: [0, 128] }),
    },
    'grey, quantised for the title': { picture: makePng(320, 200, 0, (x, y) => [(x + 2 * y) % 256]) },
    'a rising mask': { picture: opaqueRgb, rising: mask },
    'refused: a rising mask with a palette PNG': { picture: indexed, rising: mask },
    'refused: a rising mask of another size': { picture: opaqueRgb, rising: makePng(320, 199, 0, () => [255]) },
    'refused: 321x200': { picture: makePng(321, 200, 2, rgb) },
    'refused: a PNG cut short': { picture: makePng(320, 200, 2, rgb).subarray(0, 2000) },
  };
  for (const [name, c] of Object.entries(cases)) {
    await t.test(name, () => {
      const files = { 'picture.png': c.picture, ...(c.rising ? { 'mask.png': c.rising } : {}) };
      const args = ['topcx', '--title', 'picture.png', 'title.pcx', ...(c.rising ? ['--rising', 'mask.png'] : [])];
      const run = module('studio_title_png', ['picture.png', c.rising ? 'mask.png' : '', 'title.pcx'], files);
      sameAsDesktop(desktop('pcx', args, files), run, ['title.pcx']);
      assert.equal(run.status, name.startsWith('refused') ? 1 : 0);
    });
  }
});

// ---- studio_title_rgba: topcx --title --fit after its fitting, of a picture the page fitted.

// The RGBA bytes of a 320x200 picture, the bytes of a 320x200 mask.
const rgbaOf = (pixel) => {
  const out = Buffer.alloc(320 * 200 * 4);
  for (let y = 0; y < 200; y++) for (let x = 0; x < 320; x++) out.set(pixel(x, y), 4 * (y * 320 + x));
  return out;
};
const maskOf = (on) => {
  const out = Buffer.alloc(320 * 200);
  for (let y = 0; y < 200; y++) for (let x = 0; x < 320; x++) out[y * 320 + x] = on(x, y) ? 1 : 0;
  return out;
};

test('studio_title_rgba quantises a fitted picture as topcx --title --fit does after fitting', async (t) => {
  // topcx --fit pad makes 320x150 into 320x125 (the screen's pixels are 1.2 times as tall),
  // rows 37-161, with bars above and below: a picture of one colour a column is fitted exactly
  // (Lanczos on a constant column gives the constant).
  const column = (x) => [(x * 255) / 319 | 0, (x * 97) % 256, 255 - ((x * 3) % 256)];
  const inBar = (x, y) => y < 37 || y >= 162;
  await t.test('padded, with its bars', () => {
    const files = { 'wide.png': makePng(320, 150, 2, (x) => column(x)) };
    const padded = desktop('pcx', ['topcx', '--title', '--fit', 'pad', 'wide.png', 'title.pcx'], files);
    const fitted = {
      'wide.png': rgbaOf((x, y) => (inBar(x, y) ? [0, 0, 0, 255] : [...column(x), 255])),
      'bars.bin': maskOf(inBar),
    };
    sameAsDesktop(padded, module('studio_title_rgba', ['wide.png', 'bars.bin', '', 'title.pcx'], fitted), ['title.pcx']);
  });
  // The mask as the page may give it: the pixels that rise, or the mask's picture, which is
  // taken as topcx takes it (light and opaque where it rises; grey and half-transparent edges).
  const maskPixel = (x, y) => (lettering(x, y) ? [255, 230, 200, (x % 3) * 100] : [x % 160, 120, 0, 255]);
  await t.test('with a rising mask, at the screen size', () => {
    const files = { 'picture.png': makePng(320, 200, 2, rgb), 'mask.png': makePng(320, 200, 6, maskPixel) };
    const rising = desktop('pcx', ['topcx', '--title', '--fit', 'crop', '--rising', 'mask.png', 'picture.png', 'title.pcx'], files);
    const picture = rgbaOf((x, y) => [...rgb(x, y), 255]);
    const risesLast = (x, y) => lettering(x, y) && x % 3 >= 2;  // opaque enough: alpha 200
    for (const mask of [maskOf(risesLast), rgbaOf(maskPixel)]) {
      const fitted = { 'picture.png': picture, 'rising.bin': mask };
      sameAsDesktop(rising, module('studio_title_rgba', ['picture.png', '', 'rising.bin', 'title.pcx'], fitted), ['title.pcx']);
    }
  });
  await t.test('refused: a picture of the wrong size', () => {
    const run = module('studio_title_rgba', ['short.rgba', '', '', 'title.pcx'], { 'short.rgba': Buffer.alloc(320 * 199 * 4) });
    assert.equal(run.status, 1);
    assert.deepEqual(run.messages, [['error', "short.rgba is 254720 bytes, not the 256000 of a 320x200 picture's RGBA"]]);
    assert.equal(take('title.pcx'), null);
  });
});

// ---- studio_preview: the title screen at its key wait.

test('studio_preview is the headless run\'s screen at the title\'s key wait', () => {
  // A palette picture with pixels in every entry: those that rise last, and 255, which the
  // title screen raises to white whatever its colour.
  const palette = Array.from({ length: 256 }, (_, i) => [(i * 5) % 256, (i * 11) % 256, 255 - i]);
  const picture = makePng(320, 200, 3, (x, y) => [(x + 3 * y) % 256], { palette });
  assert.equal(module('studio_title_png', ['preview.png', '', 'preview.pcx'], { 'preview.png': picture }).status, 0);
  assert.equal(module('studio_preview', ['preview.pcx', 'preview.rgba'], {}).status, 0);
  const preview = take('preview.rgba');
  const pcx = take('preview.pcx');

  const data = fs.mkdtempSync(path.join(temp, 'data-'));
  fs.cpSync(path.join(source, 'data'), data, { recursive: true });
  fs.writeFileSync(path.join(data, 'graphics', 'title.pcx'), pcx);
  const frames = path.join(data, 'frames');
  fs.mkdirSync(frames);
  const run = childProcess.spawnSync(game, ['--headless', '--from', 'title', '--frames', frames, '--data', data],
                                     { encoding: 'latin1', timeout: 60000 });
  assert.equal(run.status, 0, run.stderr);
  // 64 frames unroll the picture, 64 raise entry 255 and 64 those that rise last (0-191); the
  // key wait comes after the last of them, and the first frame of the fade after it (192) still
  // shows the screen it left.
  const frame = readPalettePng(path.join(frames, '000192.png'));
  const expected = Buffer.alloc(320 * 200 * 4);
  frame.pixels.forEach((index, i) => {
    expected.set([...frame.palette.subarray(3 * index, 3 * index + 3), 255], 4 * i);
  });
  assert.equal(preview.length, expected.length);
  assert.ok(preview.equals(expected), 'the preview is not the key wait\'s screen');
  // The fade's first step shows in the frame after.
  assert.ok(!readPalettePng(path.join(frames, '000193.png')).palette.equals(frame.palette));

  const missing = module('studio_preview', ['none.pcx', 'none.rgba'], {});
  assert.deepEqual([missing.status, missing.messages], [1, [['error', 'cannot open none.pcx: No such file or directory']]]);
});
