// The page's zip reader and the rules of the names it takes (pc/backends/web/drop.js), under
// Node's own test runner: node --test tests/web/page/
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const {load} = require('./load.js');
const {zipOf, arrayBufferOf, OPENING} = require('./zips.js');

const drop = load();
const FOLDERS = ['FONTS', 'misc', 'graphics'];
const read = (entries, options = {}) => drop.readZip(arrayBufferOf(zipOf(entries, options)), 'my.zip', options.limit);
const text = (bytes) => Buffer.from(bytes).toString('latin1');

// That `promise` is refused, its message holding `why`.
async function refused(promise, why) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof drop.Refusal, `not a refusal: ${error}`);
    assert.ok(error.message.includes(why), `${JSON.stringify(error.message)} does not say ${JSON.stringify(why)}`);
    return true;
  });
}

test('stored and deflated entries are read as they were packed; folders are left out', async () => {
  const files = await read([{name: 'FONTS/', data: '', method: 0}, ...OPENING,
                            {name: 'misc/empty', data: ''}, {name: 'misc/empty stored', data: '', method: 0}],
                           {comment: Buffer.from('a comment after the directory')});
  assert.deepEqual(files.map(([name, bytes]) => [name, text(bytes)]),
                   [...OPENING.map((e) => [e.name, text(Buffer.from(e.data))]), ['misc/empty', ''], ['misc/empty stored', '']]);
  // Each file's bytes are its own, not a view of the zip's.
  assert.ok(files.every(([, bytes]) => bytes.byteOffset === 0 && bytes.buffer.byteLength === bytes.length));
});

test('a zip that lies about its entries, or is broken, is refused with the reason', async (t) => {
  const story = 'the story, a line long enough to deflate\n'.repeat(20);
  const cases = [
    ['unpacks to more than it says', [{name: 'misc/stryline', data: story, size: 100}],
     'misc/stryline unpacks to more than the 100 bytes it says'],
    ['unpacks to less than it says', [{name: 'misc/stryline', data: story, size: story.length + 1}],
     `misc/stryline unpacks to ${story.length} bytes, not the ${story.length + 1} it says`],
    ['stored as more than it says', [{name: 'misc/stryline', data: 'x'.repeat(1000), method: 0, size: 100}],
     'misc/stryline is stored as 1000 bytes, not the 100 it says'],
    ['stored as less than it says', [{name: 'misc/stryline', data: 'x', method: 0, size: 100}],
     'misc/stryline is stored as 1 bytes, not the 100 it says'],
    ['broken deflate data', [{name: 'misc/stryline', packed: Buffer.alloc(16, 0xff), size: 10}],
     'the packed data of misc/stryline is broken'],
    ['deflate data cut short', [{name: 'misc/stryline', packed: zlib.deflateRawSync(Buffer.from(story)).subarray(0, 20),
                                 size: story.length}],
     'the packed data of misc/stryline is broken'],
    ['a directory cut short', [{name: 'misc/stryline', data: '', nameLength: 500}], 'a broken central directory'],
    ['encrypted', [{name: 'misc/a\x1b[31mb\x00c', data: '', flags: 1}], 'misc/a\\x1b[31mb\\x00c is encrypted'],
    ['another method', [{name: 'misc/stryline', data: 'x', method: 12}], 'misc/stryline is packed with method 12'],
  ];
  for (const [what, entries, why] of cases) {
    await t.test(what, () => refused(read(entries), why));
  }
  await t.test('no end of its directory', () =>
    refused(drop.readZip(arrayBufferOf(Buffer.from('not a zip at all')), 'my.zip'), 'no end of its central directory'));
  await t.test('ZIP64', () => {
    const zip = zipOf(OPENING);
    zip.writeUInt16LE(0xffff, zip.length - 12);
    return refused(drop.readZip(arrayBufferOf(zip), 'my.zip'), 'ZIP64');
  });
  await t.test('an entry past the end of the file', () => {
    const zip = zipOf([{name: 'misc/stryline', data: 'x'.repeat(50), method: 0}]);
    zip.writeUInt32LE(5000, zip.length - 22 - 46 - 'misc/stryline'.length + 20);  // its packed size
    return refused(drop.readZip(arrayBufferOf(zip), 'my.zip'), 'misc/stryline is cut short');
  });
  await t.test('a local header that is not one', () => {
    const zip = zipOf(OPENING);
    zip.writeUInt32LE(0, 0);
    return refused(drop.readZip(arrayBufferOf(zip), 'my.zip'), 'FONTS/basic9.fnt has no header');
  });
});

test('what a zip unpacks to is held to the limit before it is unpacked', async () => {
  const limit = 1 << 20;
  const half = {data: Buffer.alloc(limit / 2)};
  assert.equal((await read([{name: 'a', ...half}, {name: 'b', ...half}], {limit})).length, 2);
  await refused(read([{name: 'a', ...half}, {name: 'b', ...half}, {name: 'c', data: 'x'}], {limit}),
                'my.zip unpacks to more than 1 MB');
  // An entry that says it is larger than the limit is refused before anything is made for it.
  const made = [];
  class Counted extends Uint8Array {
    constructor(...args) {
      super(...args);
      if (typeof args[0] === 'number') made.push(args[0]);
    }
  }
  const counted = load({Uint8Array: Counted});
  const zip = zipOf([{name: 'a', packed: zlib.deflateRawSync(Buffer.alloc(10)), size: 0xfffffff0}]);
  await assert.rejects(counted.readZip(arrayBufferOf(zip), 'my.zip'), /unpacks to more than 64 MB/);
  assert.deepEqual(made, []);
});

test('names that lead outside what was dropped are refused', async (t) => {
  for (const name of ['../stryline', 'misc/../../stryline', 'FONTS/..', '/etc/misc/stryline', 'a/b/../../../c']) {
    await t.test(name, () => assert.throws(() => drop.dataFiles([...OPENING.map((e) => [e.name, e.data]), [name, '']], FOLDERS),
                                           (e) => e instanceof drop.Refusal && e.message.includes('leads outside what was dropped')));
  }
});

test('the data is found at the top of what was dropped or in its one folder that holds it', () => {
  const files = (prefix, extra = []) => [...OPENING.map((e) => [prefix + e.name, e.data]), ...extra];
  const names = (list) => drop.dataFiles(list, FOLDERS).map(([name]) => name).sort();
  const opening = OPENING.map((e) => e.name).sort();
  assert.deepEqual(names(files('')), opening);
  assert.deepEqual(names(files('./')), opening);
  assert.deepEqual(names(files('mine/', [['README.txt', 'beside the folder']])), opening);
  assert.deepEqual(names(files('mine/', [['mine/README', 'beside the data']])), ['README', ...opening].sort());
  const cases = [
    [[['notes/readme.txt', 'hi']], 'what was dropped holds none of the folders FONTS, misc, graphics'],
    [[...files('one/'), ...files('two/')], 'holds none of the folders'],
    [files('', [['misc/stryline', '']]), 'the names misc/stryline and misc/stryline clash: they name the same file'],
    [files('', [['.', '']]), 'the name . names no file'],
    [files('', [['misc', '']]),
     'the names misc and misc/stryline clash: one is a file, the other needs a folder of that name'],
  ];
  for (const [list, why] of cases) {
    assert.throws(() => drop.dataFiles(list, FOLDERS), (e) => e instanceof drop.Refusal && e.message.includes(why), why);
  }
});

test("the opening's files are those in its folders, not what lies beside them", () => {
  const files = [...OPENING.map((e) => [e.name, e.data]), ['README', ''], ['notes/more.txt', ''], ['Misc/extra', '']];
  assert.equal(drop.openingFiles(files, FOLDERS), 4);
  assert.equal(drop.openingFiles(OPENING.map((e) => [e.name, e.data]), FOLDERS), 3);
});

test('a name from a file is quoted with its control bytes and broken UTF-8 escaped', () => {
  assert.equal(drop.shown('misc/a\x1b[31mb\x00c\ufffd\\\u0085é'), 'misc/a\\x1b[31mb\\x00c\\u{FFFD}\\x5c\\x85é');
});
