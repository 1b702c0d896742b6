#!/usr/bin/env node
// The studio's module (quorvane-studio.js and .wasm, tools/studio) on the shipped data: its
// size, raw and gzipped (-9), the time it takes to start, and each call's time, the median of
// --runs runs (default 7) taken in turns in one process.
//
//   node bench/studio_calls.js [--build build-web] [--runs N]
//
// The calls: studio_font on data-src/fonts/6x9.bdf with its specimen; studio_title_png on
// data-src/title/title.png (a palette PNG, kept as it is); studio_title_rgba on the shipped
// title's own colours as the screen shows them (quantised for the title), and on a picture of
// 64,000 colours, as a photo the page fitted is; studio_preview of data/graphics/title.pcx. Build the page first (./dev.sh web).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
const root = path.resolve(__dirname, '..');
const build = path.resolve(option('--build', path.join(root, 'build-web')));
const runs = Number(option('--runs', '7'));
if (!Number.isInteger(runs) || runs < 1) {
  console.error('studio_calls.js: --runs needs a whole number of runs, 1 or more');
  process.exit(2);
}
const script = path.join(build, 'quorvane-studio.js'), wasm = path.join(build, 'quorvane-studio.wasm');
if (!fs.existsSync(script)) {
  console.error(`studio_calls.js: no ${script}: build the page first (./dev.sh web)`);
  process.exit(1);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

(async () => {
  for (const file of [script, wasm]) {
    const bytes = fs.readFileSync(file);
    console.log(`${path.basename(file)}: ${bytes.length} bytes, ${zlib.gzipSync(bytes, { level: 9 }).length} gzipped`);
  }
  const createStudio = require(script);
  const wasmBinary = fs.readFileSync(wasm);
  const starts = [];
  let studio;
  for (let run = 0; run < runs; run++) {
    const start = performance.now();
    studio = await createStudio({ wasmBinary, onMessage: () => {} });
    starts.push(performance.now() - start);
  }
  console.log(`start (compile and instantiate the module): ${ms(median(starts))}`);

  studio.FS.writeFile('6x9.bdf', fs.readFileSync(path.join(root, 'data-src/fonts/6x9.bdf')));
  studio.FS.writeFile('title.png', fs.readFileSync(path.join(root, 'data-src/title/title.png')));
  studio.FS.writeFile('shipped.pcx', fs.readFileSync(path.join(root, 'data/graphics/title.pcx')));
  const call = (name, ...names) => {
    if (studio.ccall(name, 'number', names.map(() => 'string'), names) !== 0)
      throw new Error(`${name}(${names.join(', ')}) refused`);
  };
  call('studio_preview', 'shipped.pcx', 'shown.rgba');
  // Every pixel its own colour: gradients across, and bits of its place.
  const photo = new Uint8Array(320 * 200 * 4);
  for (let i = 0; i < 320 * 200; i++) photo.set([(i % 320) * 0.8, (i / 320) * 1.27, (i * 37) & 0xff, 255], 4 * i);
  studio.FS.writeFile('photo.rgba', photo);
  const calls = {
    'studio_font (6x9.bdf, with its specimen)': () => call('studio_font', '6x9.bdf', 'basic9.fnt', 'basic9.png'),
    'studio_title_png (title.png, a palette PNG)': () => call('studio_title_png', 'title.png', '', 'a.pcx'),
    "studio_title_rgba (the shipped title's colours, quantised)": () => call('studio_title_rgba', 'shown.rgba', '', '', 'b.pcx'),
    'studio_title_rgba (a picture of 64,000 colours)': () => call('studio_title_rgba', 'photo.rgba', '', '', 'd.pcx'),
    'studio_preview (data/graphics/title.pcx)': () => call('studio_preview', 'shipped.pcx', 'c.rgba'),
  };
  const times = Object.fromEntries(Object.keys(calls).map((name) => [name, []]));
  for (let run = 0; run < runs; run++) {
    for (const [name, body] of Object.entries(calls)) {
      const start = performance.now();
      body();
      times[name].push(performance.now() - start);
    }
  }
  for (const [name, values] of Object.entries(times)) console.log(`${name}: ${ms(median(values))}`);
  console.log(`(medians of ${runs} runs, Node ${process.version})`);
})().catch((error) => {
  console.error(`studio_calls.js: ${error.message}`);
  process.exit(1);
});
