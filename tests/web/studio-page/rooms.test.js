// The studio's pure rooms under Node's own test runner: node --test tests/web/studio-page/
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {load, ROOT} = require('./load.js');

const studio = load();
const shipped = (name) => new Uint8Array(fs.readFileSync(path.join(ROOT, 'data', name)));
const OPENING = ['FONTS/basic9.fnt', 'misc/stryline', 'graphics/title.pcx'];

test('the zip of the opening is read back by the player\'s reader as the same files, in order', async () => {
  const files = [...OPENING.map((name) => [name, shipped(name)]), ['misc/empty', new Uint8Array(0)],
                 ['misc/noise', Uint8Array.from({length: 300}, (_, i) => (i * 7919) & 0xff)]];
  const zip = await studio.writeZip(files);
  const back = await studio.readZip(zip.buffer, 'opening.zip');
  assert.deepEqual(back.map(([name, bytes]) => [name, Buffer.from(bytes)]),
                   files.map(([name, bytes]) => [name, Buffer.from(bytes)]));
  // What does not deflate smaller is stored; the same files make the same zip.
  assert.deepEqual(await studio.writeZip(files), zip);
  assert.equal(studio.dataFiles(back, ['FONTS', 'misc', 'graphics']).length, files.length);
});

test('the zip\'s checksums are those of its files (an unzip checks them)', async () => {
  assert.equal(studio.crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
  const story = shipped('misc/stryline');
  const view = new DataView((await studio.writeZip([['misc/stryline', story]])).buffer);
  assert.equal(view.getUint32(14, true), studio.crc32(story));
});

test('the story\'s bytes and the editor\'s text are each other, byte for byte', () => {
  const cases = [
    ['every byte, a lone CR among them', Uint8Array.from({length: 256}, (_, i) => i)],
    ['DOS line ends', Buffer.from('one\r\ntwo\r\n\r\n')],
    ['mixed line ends', Buffer.from('one\r\ntwo\nthree\r\n')],
    ['a CR alone and doubled', Buffer.from('a\rb\r\r\nc\r\n')],
    ['the shipped story', shipped('misc/stryline')],
  ];
  for (const [what, bytes] of cases) {
    const {text, crlf} = studio.storyText(bytes);
    // A text area turns a carriage return into a line end: the text holds none.
    assert.ok(!text.includes('\r'), what);
    assert.deepEqual(Buffer.from(studio.storyBytes(text, crlf)), Buffer.from(bytes), what);
  }
  assert.equal(studio.storyText(shipped('misc/stryline')).crlf, true);
  // A character past code 255 is kept as its UTF-8 bytes, which the font marks as undrawn.
  assert.deepEqual([...studio.storyBytes('a\u20acb', false)], [0x61, 0xe2, 0x82, 0xac, 0x62]);
  assert.deepEqual([...studio.storyBytes('a\nb', true)], [0x61, 0x0d, 0x0a, 0x62]);
});

test('the font\'s glyphs are those the game loads', () => {
  const drawn = studio.fontGlyphs(shipped('FONTS/basic9.fnt'));
  // As quorvane-check notes of it: 95 glyphs, codes 32-126.
  assert.deepEqual(drawn.flatMap((d, code) => (d ? [code] : [])), Array.from({length: 95}, (_, i) => 32 + i));
  const cases = [
    ['only its height', [9], []],
    ['one glyph', [2, 65, 1, 15, 15], [65]],
    ['a glyph of width 0 ends the load', [2, 65, 1, 15, 15, 66, 0, 67, 1, 15, 15], [65]],
    ['a record cut short still loads', [2, 65, 1, 15, 15, 66, 3, 15], [65, 66]],
    ['a font 0 high has none', [0, 65, 1], []],
    ['no font', null, []],
  ];
  for (const [what, font, codes] of cases) {
    const got = studio.fontGlyphs(font && Uint8Array.from(font));
    assert.deepEqual(got.flatMap((d, code) => (d ? [code] : [])), codes, what);
  }
});

test('the bytes marked undrawn are those the crawl reads and the font lacks', () => {
  const drawn = studio.fontGlyphs(shipped('FONTS/basic9.fnt'));
  const story = Buffer.from('a\tb\r\n\u00e9\n\x1a\tafter the end\n', 'latin1');
  // The tab and the e acute; not the line ends, nor what comes after the end-of-file byte.
  assert.deepEqual(studio.undrawnBytes(story, drawn), [1, 5]);
});

test('a finding goes to the file and the story\'s line it names', () => {
  const cases = [
    ['misc/stryline:3: warning: the font has no glyph for tab (09) at column 2',
     {file: 'misc/stryline', line: 3, kind: 'warning'}],
    ['MISC/STRYLINE: note: 27 lines, crawled as 27 lines', {file: 'misc/stryline', line: null, kind: 'note'}],
    ['FONTS/basic9.fnt: error: the font is empty', {file: 'FONTS/basic9.fnt', line: null, kind: 'error'}],
    ['graphics/title.pcx: note: 161 pixels: 3: x', {file: 'graphics/title.pcx', line: null, kind: 'note'}],
    ['readme.txt: note: what', {file: null, line: null, kind: 'note'}],
    ['something else', {file: null, line: null, kind: 'note'}],
  ];
  for (const [text, expected] of cases) assert.deepEqual(studio.placeFinding(text), {...expected, text}, text);
});

test('the share link carries the zip in its fragment, base64url without padding, up to its limit', () => {
  for (const size of [0, 1, 2, 3, 100]) {
    const zip = Uint8Array.from({length: size}, (_, i) => (i * 251 + 3) & 0xff);
    const {link} = studio.shareLink(zip, 'https://example.org/q/index.html?scaling=crt#old');
    const url = new URL(link);
    assert.equal(url.origin + url.pathname + url.search, 'https://example.org/q/index.html?scaling=crt');
    const data = url.hash.slice('#data='.length);
    assert.match(data, /^[A-Za-z0-9_-]*$/);
    assert.deepEqual(Buffer.from(data, 'base64url'), Buffer.from(zip));
  }
  const large = new Uint8Array(studio.FRAGMENT_LIMIT + 1);
  assert.deepEqual(studio.shareLink(large, 'https://example.org/index.html'), {tooLarge: studio.FRAGMENT_LIMIT + 1});
  assert.ok(studio.shareLink(large.subarray(1), 'https://example.org/index.html').link);
  // What the studio makes, the player takes back.
  const zip = Uint8Array.from({length: 1000}, (_, i) => (i * i) & 0xff);
  assert.deepEqual(studio.fromBase64url(new URL(studio.shareLink(zip, 'https://example.org/').link).hash.slice(6)), zip);
});

test('a picture is fitted to the 4:3 screen as quorvane-pcx --fit plans it', () => {
  const cases = [
    // fit, width, height, [kept width, kept height, box width, box height, left, top]
    ['crop', 320, 240, [320, 240, 320, 200, 0, 0]],
    ['crop', 1000, 500, [667, 500, 320, 200, 0, 0]],
    ['crop', 500, 1000, [500, 375, 320, 200, 0, 0]],
    ['pad', 1000, 500, [1000, 500, 320, 133, 0, 33]],
    ['pad', 500, 1000, [500, 1000, 120, 200, 100, 0]],
    ['pad', 4000, 3, [4000, 3, 320, 1, 0, 99]],
    ['stretch', 1000, 500, [1000, 500, 320, 200, 0, 0]],
  ];
  for (const [fit, width, height, expected] of cases) {
    const p = studio.planFit(fit, width, height);
    assert.deepEqual([p.keptWidth, p.keptHeight, p.boxWidth, p.boxHeight, p.left, p.top], expected,
                     `${fit} ${width}x${height}`);
  }
  const bars = studio.barsOf(studio.planFit('pad', 500, 1000));
  assert.equal(bars.reduce((sum, b) => sum + b, 0), 320 * 200 - 120 * 200);
  assert.deepEqual([bars[99], bars[100], bars[219], bars[220]], [1, 0, 0, 1]);
  assert.equal(studio.barsOf(studio.planFit('crop', 1000, 500)), null);
});
