// The page's pure rooms (pc/backends/web/drop.js, lines.js and session.js) as Node runs them:
// the files joined in one function, as the build joins them into page.js, and what they declare
// returned. `globals` replaces globals they use by name (the fuzzer counts their Uint8Arrays; a
// session's test gives it a document, a clock and timers of its own); the zip's streams are
// streams.js's, which take "deflate-raw" on every Node.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const streams = require('./streams.js');

const WEB = path.join(__dirname, '..', '..', '..', 'pc', 'backends', 'web');
const DECLARED = ['DROP_LIMIT', 'LINK_SECONDS', 'FRAGMENT_LIMIT', 'Refusal', 'shown', 'fromBase64url', 'readZip',
                  'carriedZip', 'dataFiles', 'openingFiles', 'addressProblem', 'fetchZip', 'problemsOf', 'Moments',
                  'writeTree', 'Session'];

function load(given = {}) {
  const globals = {...streams, ...given};
  const text = ['drop.js', 'lines.js', 'session.js'].map((f) => fs.readFileSync(path.join(WEB, f), 'utf8')).join('\n');
  const names = Object.keys(globals);
  const body = `'use strict';\n${text}\nreturn {${DECLARED.join(', ')}};`;
  return new Function(...names, body)(...names.map((n) => globals[n]));
}

module.exports = {load};
