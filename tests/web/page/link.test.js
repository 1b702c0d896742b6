// A linked zip's fetch (pc/backends/web/drop.js's fetchZip) against a server on 127.0.0.1:
// what it takes, and what it says of an address or a server it cannot take.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const {load} = require('./load.js');

const drop = load();
const ZIP = Buffer.from('PK pretend zip bytes');

// A server whose answers `routes` gives by path: each (request, response) => void. Its address,
// what it wrote of bodies, and close().
async function serve(routes) {
  const sent = {bytes: 0};
  const server = http.createServer((request, response) => {
    const route = routes[new URL(request.url, 'http://x').pathname];
    if (route) return route(request, response, sent);
    response.writeHead(404, 'File not found');
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {url, sent, close: () => { server.closeAllConnections(); return new Promise((r) => server.close(r)); }};
}

// That fetching `url` is refused, its message holding `why`.
async function refused(promise, why) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof drop.Refusal, `not a refusal: ${error}`);
    assert.ok(error.message.includes(why), `${JSON.stringify(error.message)} does not say ${JSON.stringify(why)}`);
    return true;
  });
}

// Chunks of 64 KB, without a Content-Length, for as long as the client takes them.
function endless(request, response, sent) {
  response.writeHead(200, {'Content-Type': 'application/zip'});
  const chunk = Buffer.alloc(65536);
  const more = () => {
    while (!response.destroyed && sent.bytes < (32 << 20)) {
      sent.bytes += chunk.length;
      if (!response.write(chunk)) return response.once('drain', more);
    }
  };
  response.on('close', () => { sent.closed = true; });
  more();
}

test('an address that is not http(s) says so, and nothing is fetched', async (t) => {
  const cases = [['javascript:alert(1)', 'it is a javascript: address, not http(s)'],
                 ['file:///etc/passwd', 'it is a file: address, not http(s)'],
                 ['data:application/zip,PK', 'it is a data: address, not http(s)'],
                 ['http://[bad', 'it is not an address']];
  const fetcher = () => assert.fail('fetched');
  for (const [url, why] of cases) {
    await t.test(url, () => refused(drop.fetchZip(url, {base: 'http://127.0.0.1/', fetcher}),
                                    `${url} cannot be fetched (${why})`));
  }
});

test('a zip is fetched whole, named as the address it came from says', async () => {
  const server = await serve({
    '/mods/my%20mod.zip': (q, r) => r.end(ZIP),
    '/moved': (q, r) => { r.writeHead(302, {Location: '/mods/my%20mod.zip'}); r.end(); },
  });
  try {
    for (const path of ['mods/my%20mod.zip', 'moved']) {
      const [name, bytes] = await drop.fetchZip(path, {base: server.url});
      assert.equal(name, 'my mod.zip');
      assert.deepEqual(Buffer.from(bytes), ZIP);
    }
  } finally {
    await server.close();
  }
});

test('a server that cannot give the zip says why', async (t) => {
  const server = await serve({
    '/loop.zip': (q, r) => { r.writeHead(302, {Location: '/loop.zip'}); r.end(); },
    '/silent.zip': () => {},  // never answers
    '/slow.zip': (q, r) => { r.writeHead(200); r.write('PK'); },  // begins, never ends
    '/large.zip': (q, r) => { r.writeHead(200, {'Content-Length': String(2 << 20)}); r.end(); },
    '/chunked.zip': endless,
  });
  const fetch = (path, options = {}) => drop.fetchZip(path, {base: server.url, ...options});
  try {
    await t.test('not there', () => refused(fetch('none.zip'), 'none.zip cannot be fetched (HTTP 404 File not found)'));
    await t.test('a redirect loop', () => refused(fetch('loop.zip'), 'loop.zip cannot be fetched (its redirects never end)'));
    await t.test('no server', async () => {
      const gone = await serve({});
      await gone.close();
      await refused(drop.fetchZip(gone.url + 'a.zip'), 'cannot be fetched (the server does not answer)');
    });
    for (const path of ['silent.zip', 'slow.zip']) {
      await t.test(`${path} within the time given`, () =>
        refused(fetch(path, {seconds: 0.3}), `${path} cannot be fetched (no answer within 0.3 s)`));
    }
    await t.test('larger than the limit, as it says', () =>
      refused(fetch('large.zip', {limit: 1 << 20}), 'large.zip is larger than 1 MB'));
    await t.test('larger than the limit, sent without its length', async () => {
      await refused(fetch('chunked.zip', {limit: 1 << 20}), 'chunked.zip is larger than 1 MB');
      // The answer was broken off soon after the limit, not read on.
      await new Promise((resolve) => setTimeout(resolve, 200));
      assert.ok(server.sent.bytes < 16 << 20, `the server sent ${server.sent.bytes} bytes`);
    });
  } finally {
    await server.close();
  }
});
