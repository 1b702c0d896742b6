// The zip a link carries in its fragment (index.html#data=BASE64URL): its base64url decoding
// (pc/backends/web/drop.js's fromBase64url) and the zip read from it (carriedZip), as the page
// reads a dropped one.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {load} = require('./load.js');
const {zipOf, OPENING} = require('./zips.js');

const drop = load();

async function refused(promise, why) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof drop.Refusal, `not a refusal: ${error}`);
    assert.ok(error.message.includes(why), `${JSON.stringify(error.message)} does not say ${JSON.stringify(why)}`);
    return true;
  });
}

test('base64url decodes to the bytes encoded, with or without its padding', () => {
  // Every byte value, in lengths that end a group of three and that leave one or two over, so
  // that both characters only base64url has ('-' and '_') and every padding come up.
  const all = Buffer.from(Array.from({length: 256}, (_, i) => i));
  for (const length of [0, 1, 2, 3, 254, 255, 256]) {
    const bytes = all.subarray(256 - length);
    const unpadded = bytes.toString('base64url');
    const padded = bytes.toString('base64').replace(/\+/g, '-').replace(/\//g, '_');
    for (const text of new Set([unpadded, padded])) {
      assert.deepEqual(Buffer.from(drop.fromBase64url(text)), bytes, text);
    }
  }
});

test('a fragment carries a zip read as a dropped one is', async () => {
  const files = await drop.carriedZip(zipOf(OPENING).toString('base64url'));
  assert.deepEqual(files.map(([name, bytes]) => [name, Buffer.from(bytes)]),
                   OPENING.map((e) => [e.name, Buffer.from(e.data)]));
});

test('a fragment that is not base64url, too long, or whose zip is damaged is refused with why', async (t) => {
  const zip = zipOf(OPENING).toString('base64url');
  const broken = zipOf([{name: 'misc/stryline', packed: Buffer.alloc(16, 0xff), size: 10}]).toString('base64url');
  const cases = [
    ["standard base64's '+'", 'ab+d', `the link's data is not base64url ("+" at character 3)`],
    ["standard base64's '/'", 'abc/', `the link's data is not base64url ("/" at character 4)`],
    ['a percent-escape', 'ab%20cd', '("%" at character 3)'],
    ['a control character', 'ab\x1bcd', '("\\x1b" at character 3)'],
    ['a letter beyond ASCII', 'abcé', '("é" at character 4)'],
    ['padding within it', 'QQ==QQ', '("=" at character 3)'],
    ['a length no bytes have', 'abcde', '(5 characters are no whole number of bytes)'],
    ['padding of the wrong length', 'QQ=', '(its padding is out of place)'],
    ['more than a link may carry', 'A'.repeat(Math.ceil(drop.FRAGMENT_LIMIT * 4 / 3) + 4),
     `the link's data is more than the 128 KB a link may carry: publish the zip and link it with ?data=`],
    ['empty', '', "the link's data is not a zip file this page can read (no end of its central directory)"],
    ['a zip cut short', zip.slice(0, -20), "the link's data is not a zip file this page can read (no end of its central directory)"],
    ['a zip whose packed data is broken', broken, 'the packed data of misc/stryline is broken'],
  ];
  for (const [what, text, why] of cases) {
    await t.test(what, () => refused(drop.carriedZip(text), why));
  }
});

test('the limit is on the bytes carried, and a longer text is refused before it is decoded', () => {
  const limit = 300;
  assert.equal(drop.fromBase64url('A'.repeat(400), limit).length, limit);
  assert.throws(() => drop.fromBase64url('A'.repeat(402), limit), /more than the 0 KB a link may carry/);
  // Refused for its length, not for a character it holds: nothing of it was read.
  assert.throws(() => drop.fromBase64url('+'.repeat(402), limit), /more than the 0 KB/);
  // Padding is no byte.
  assert.equal(drop.fromBase64url('A'.repeat(398) + '==', 298).length, 298);
});
