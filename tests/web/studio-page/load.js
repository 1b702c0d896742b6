// The studio's pure rooms (studio/*.js) as Node runs them: joined in one function after the
// player's zip reader (pc/backends/web/drop.js), as the build joins them into studio.js, and
// what they declare returned, with the zip's streams of ../page/streams.js (every Node's).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const streams = require('../page/streams.js');

const ROOT = path.join(__dirname, '..', '..', '..');
const FILES = ['pc/backends/web/drop.js', 'studio/glyphs.js', 'studio/findings.js', 'studio/zip.js',
               'studio/share.js', 'studio/fit.js'];
const DECLARED = ['readZip', 'dataFiles', 'storyText', 'storyBytes', 'fontGlyphs', 'undrawnBytes', 'placeFinding',
                  'crc32', 'fromBase64url', 'writeZip', 'base64url', 'shareLink', 'FRAGMENT_LIMIT', 'planFit', 'barsOf'];

function load() {
  const text = FILES.map((f) => fs.readFileSync(path.join(ROOT, f), 'utf8')).join('\n');
  const names = Object.keys(streams);
  return new Function(...names, `'use strict';\n${text}\nreturn {${DECLARED.join(', ')}};`)(...names.map((n) => streams[n]));
}

module.exports = {load, ROOT};
