// Fuzzes the page's zip reader (pc/backends/web/drop.js: readZip, then dataFiles on what it
// read) as libFuzzer does the C++ readers, for a bounded time:
//
//   node fuzz/page_zip_fuzz.js SECONDS [ARTIFACTS_DIR]
//
// Mutates small zips made here (stored, deflated, folders, extra fields, a comment) and any
// under fuzz/seeds/page_zip/, and fails on an exception that is not the reader's refusal, on
// an input not done within INPUT_SECONDS, and on an allocation beyond the limit it is given.
// The reader runs in a worker, so that a hang is seen from outside it; the input being read
// is kept in shared memory, and written to ARTIFACTS_DIR (default: the working folder) when
// one fails.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const {Worker, isMainThread, parentPort, workerData} = require('node:worker_threads');

const LIMIT = 1 << 20;         // the limit the reader is given, far below the page's
const INPUT_SECONDS = 5;       // the most one input may take
const LONGEST_INPUT = 1 << 16;

if (isMainThread) {
  main();
} else {
  work(workerData);
}

function main() {
  const seconds = Number(process.argv[2] || 10);
  const artifacts = process.argv[3] || '.';
  if (!(seconds > 0)) {
    console.error('usage: node fuzz/page_zip_fuzz.js SECONDS [ARTIFACTS_DIR]');
    process.exit(2);
  }
  const shared = new SharedArrayBuffer(4 + LONGEST_INPUT);
  const worker = new Worker(__filename, {workerData: {shared, seconds}});
  let runs = 0, last = Date.now(), done = false;
  const fail = (why) => {
    if (done) return;
    done = true;
    const length = new Uint32Array(shared, 0, 1)[0];
    const input = Buffer.from(new Uint8Array(shared, 4, length));
    fs.mkdirSync(artifacts, {recursive: true});
    const file = path.join(artifacts, `page_zip-crash-${Date.now()}.zip`);
    fs.writeFileSync(file, input);
    console.log(`fuzz page_zip: FAILED after ${runs} runs: ${why} (input in ${file})`);
    worker.terminate().then(() => process.exit(1));
  };
  worker.on('message', (message) => {
    if (message.runs !== undefined) {
      runs = message.runs;
      last = Date.now();
    }
    if (message.failed) fail(message.failed);
    if (message.finished && !done) {
      done = true;
      console.log(`fuzz page_zip: no crash; ${runs} runs in ${seconds} s (${message.refused} refused, ` +
                  `${message.read} read)`);
      clearInterval(watch);
      worker.terminate().then(() => process.exit(0));
    }
  });
  worker.on('error', (error) => fail(`the worker failed: ${error.stack || error}`));
  worker.on('exit', () => fail('the worker stopped before its time was up (a read that never settled?)'));
  const watch = setInterval(() => {
    if (Date.now() - last > INPUT_SECONDS * 1000) fail(`an input took more than ${INPUT_SECONDS} s`);
  }, 250);
}

// The worker: reads mutated inputs until `seconds` are up, telling the main thread its runs.
async function work({shared, seconds}) {
  const {load} = require('../tests/web/page/load.js');
  const {zipOf} = require('../tests/web/page/zips.js');
  let allocated = 0;
  // Every Uint8Array the reader makes of a length is counted: what it unpacks must stay within
  // the limit it was given (and the views of the input it takes cost nothing).
  class Counted extends Uint8Array {
    constructor(...args) {
      super(...args);
      if (typeof args[0] === 'number') allocated += args[0];
    }
  }
  const drop = load({Uint8Array: Counted});
  const seeds = seedZips(zipOf);
  const length = new Uint32Array(shared, 0, 1);
  const held = new Uint8Array(shared, 4, LONGEST_INPUT);
  const random = randomFrom(Date.now() >>> 0);
  const end = Date.now() + seconds * 1000;
  let runs = 0, refused = 0, read = 0;
  while (Date.now() < end) {
    const input = mutate(seeds[random(seeds.length)], seeds, random).subarray(0, LONGEST_INPUT);
    held.set(input);
    length[0] = input.length;
    allocated = 0;
    const buffer = input.buffer.slice(input.byteOffset, input.byteOffset + input.length);
    try {
      const files = await drop.readZip(buffer, 'fuzz.zip', LIMIT);
      drop.dataFiles(files, ['FONTS', 'misc', 'graphics']);
      read += 1;
    } catch (error) {
      if (!(error instanceof drop.Refusal)) {
        parentPort.postMessage({failed: `not a refusal: ${error && error.stack || error}`});
        return;
      }
      refused += 1;
    }
    // Each entry's buffer is made once for its size, so the sizes the reader made are at most
    // the limit (the reader counts what it takes before it makes it).
    if (allocated > LIMIT) {
      parentPort.postMessage({failed: `made ${allocated} bytes, over the limit of ${LIMIT}`});
      return;
    }
    runs += 1;
    if (runs % 64 === 0) parentPort.postMessage({runs});
  }
  parentPort.postMessage({runs, finished: true, refused, read});
}

// The zips the mutations start from.
function seedZips(zipOf) {
  const story = Buffer.from('A line of the story, long enough to be deflated well.\r\n'.repeat(8));
  const seeds = [
    zipOf([{name: 'FONTS/basic9.fnt', data: Buffer.alloc(64, 3)}, {name: 'misc/stryline', data: story},
           {name: 'graphics/title.pcx', data: Buffer.alloc(40, 9), method: 0}]),
    zipOf([{name: 'mine/', data: '', method: 0}, {name: 'mine/misc/stryline', data: story, extra: Buffer.from('UT\x05\x00\x03\x00\x00\x00\x00')},
           {name: 'mine/FONTS/x', data: ''}], {comment: Buffer.from('a comment')}),
    zipOf([{name: 'misc/a', data: 'x'.repeat(300), method: 0}, {name: 'misc/b', data: Buffer.alloc(2000)}]),
    zipOf([]),
  ];
  const folder = path.join(__dirname, 'seeds', 'page_zip');
  if (fs.existsSync(folder)) {
    for (const name of fs.readdirSync(folder)) seeds.push(fs.readFileSync(path.join(folder, name)));
  }
  return seeds;
}

// A small PRNG (xorshift32): random(n) is in 0 .. n - 1.
function randomFrom(seed) {
  let state = seed || 1;
  return (n) => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) % n;
  };
}

// One to four mutations of `seed`: bytes flipped or set, a field set to a value at an edge,
// ranges cut or repeated, the end cut off, or another seed's bytes spliced in.
function mutate(seed, seeds, random) {
  let bytes = Buffer.from(seed);
  const edges = [0, 1, 0x7f, 0xff, 0xffff, 0x10000, 0x7fffffff, 0xffffffff, LIMIT, LIMIT + 1];
  for (let n = 1 + random(4); n > 0; --n) {
    const at = bytes.length ? random(bytes.length) : 0;
    switch (random(7)) {
      case 0: if (bytes.length) bytes[at] ^= 1 << random(8); break;
      case 1: if (bytes.length) bytes[at] = random(256); break;
      case 2: {
        const value = edges[random(edges.length)];
        if (at + 4 <= bytes.length) bytes.writeUInt32LE(value >>> 0, at);
        else if (at + 2 <= bytes.length) bytes.writeUInt16LE(value & 0xffff, at);
        break;
      }
      case 3: bytes = Buffer.concat([bytes.subarray(0, at), bytes.subarray(at + random(64))]); break;
      case 4: bytes = Buffer.concat([bytes.subarray(0, at), bytes.subarray(at, at + random(64)), bytes.subarray(at)]); break;
      case 5: bytes = bytes.subarray(0, at); break;
      default: {
        const other = seeds[random(seeds.length)];
        const from = other.length ? random(other.length) : 0;
        bytes = Buffer.concat([bytes.subarray(0, at), other.subarray(from, from + random(256))]);
      }
    }
  }
  return bytes;
}
