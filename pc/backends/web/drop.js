// The player's data as the page takes it: a zip file read into [[path, bytes], ...], a zip
// fetched from a link, and the rules of the names in either. Plain functions of their input,
// with no page around them (tests/web/page runs them in Node): what they cannot take they refuse
// with a Refusal, whose message says why in words for the page's line.

// The most a dropped folder or zip may hold of data files, unpacked, and a link's zip packed.
const DROP_LIMIT = 64 * 1024 * 1024;
// How long a link's server has to send its zip, whole.
const LINK_SECONDS = 60;
// The most a link's fragment (index.html#data=BASE64URL) may carry of a zip, in bytes of the zip:
// some 175,000 characters of address, far within the 2 MB of one that Chromium keeps and the
// 1 MB Firefox keeps, and room for an opening with a photograph for its title (the shipped one
// is 11 KB). The studio offers such a link up to this size; a larger opening is published and
// linked with ?data=.
const FRAGMENT_LIMIT = 128 * 1024;

class Refusal extends Error {}

// `text` as a message quotes a name from a file: control characters and bytes that were not
// UTF-8 as \xHH (\u{FFFD} for the latter), so that a broken file cannot put its bytes in the line.
function shown(text) {
  return text.replace(/[\u0000-\u001f\u007f-\u009f\ufffd\\]/gu, (c) =>
    c === '\ufffd' ? '\\u{FFFD}' : '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
}

// The `size` bytes that deflated `data` unpacks to, or why not: inflating stops one byte past
// the size the directory gives, so that no entry unpacks to more than it says, nor to less.
async function inflate(data, size, path, bad) {
  const reader = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const content = new Uint8Array(size);
  let got = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      if (got + value.length > size) throw bad(`${shown(path)} unpacks to more than the ${size} bytes it says`);
      content.set(value, got);
      got += value.length;
    }
  } catch (error) {
    reader.cancel().catch(() => {});
    if (error instanceof Refusal) throw error;
    throw bad(`the packed data of ${shown(path)} is broken`);
  }
  if (got !== size) throw bad(`${shown(path)} unpacks to ${got} bytes, not the ${size} it says`);
  return content;
}

// The bytes that `text` gives in base64url (RFC 4648's URL-safe alphabet, its padding optional),
// or why not: a character outside it, a length no bytes have, padding out of place, or more than
// `limit` bytes (refused before anything is decoded).
function fromBase64url(text, limit = FRAGMENT_LIMIT) {
  const bad = (why) => new Refusal(`the link's data is not base64url (${why})`);
  const body = text.replace(/={1,2}$/, '');
  if (body.length * 3 >> 2 > limit) {
    throw new Refusal(`the link's data is more than the ${limit >> 10} KB a link may carry: publish the zip and link it with ?data=`);
  }
  const wrong = body.search(/[^\w-]/);
  if (wrong >= 0) throw bad(`"${shown(String.fromCodePoint(body.codePointAt(wrong)))}" at character ${wrong + 1}`);
  if (body.length % 4 === 1) throw bad(`${body.length} characters are no whole number of bytes`);
  if (body !== text && text.length % 4) throw bad('its padding is out of place');
  return Uint8Array.from(atob(body.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
}

// The offset of the end of a zip's central directory in `view`, or -1: the last record's
// signature within the 64 KB comment it may have after it.
function endOfDirectory(view) {
  for (let i = view.byteLength - 22; i >= Math.max(0, view.byteLength - 22 - 65535); --i) {
    if (view.getUint32(i, true) === 0x06054b50) return i;
  }
  return -1;
}

// Reads a zip file into [[path, bytes], ...]: stored and deflated entries, no encryption.
// What it takes is counted as unpacked, against `limit`, before it is unpacked.
async function readZip(buffer, name, limit = DROP_LIMIT) {
  const bytes = new Uint8Array(buffer);
  const view = new DataView(buffer);
  const u16 = (at) => view.getUint16(at, true), u32 = (at) => view.getUint32(at, true);
  const bad = (why) => new Refusal(`${shown(name)} is not a zip file this page can read (${why})`);
  const tooLarge = () => new Refusal(`${shown(name)} unpacks to more than ${limit >> 20} MB`);
  const end = endOfDirectory(view);
  if (end < 0) throw bad('no end of its central directory');
  const count = u16(end + 10);
  let at = u32(end + 16);
  if (count === 0xffff || at === 0xffffffff) throw bad('ZIP64');
  const files = [];
  let total = 0;
  for (let n = 0; n < count; ++n) {
    if (at + 46 > end || u32(at) !== 0x02014b50) throw bad('a broken central directory');
    const flags = u16(at + 8);
    const method = u16(at + 10);
    const packed = u32(at + 20);
    const size = u32(at + 24);
    const nameLength = u16(at + 28);
    const extraLength = u16(at + 30);
    const commentLength = u16(at + 32);
    const local = u32(at + 42);
    if (at + 46 + nameLength > end) throw bad('a broken central directory');
    const path = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extraLength + commentLength;
    if (path.endsWith('/')) continue;  // a folder
    if (flags & 1) throw bad(`${shown(path)} is encrypted`);
    if (local + 30 > bytes.length || u32(local) !== 0x04034b50) {
      throw bad(`${shown(path)} has no header`);
    }
    const start = local + 30 + u16(local + 26) + u16(local + 28);
    if (start + packed > bytes.length) throw bad(`${shown(path)} is cut short`);
    if (total + size > limit) throw tooLarge();
    const data = bytes.subarray(start, start + packed);
    let content;
    if (method === 0) {
      if (packed !== size) throw bad(`${shown(path)} is stored as ${packed} bytes, not the ${size} it says`);
      content = data.slice();
    } else if (method === 8) {
      content = await inflate(data, size, path, bad);
    } else {
      throw bad(`${shown(path)} is packed with method ${method}`);
    }
    total += content.length;
    files.push([path, content]);
  }
  return files;
}

// The zip that a link's fragment carries as base64url `text`, read as a dropped zip is.
async function carriedZip(text, limit) {
  return readZip(fromBase64url(text, limit).buffer, "the link's data");
}

// The data files under the folder that holds a data folder (one of `folders`, in any case):
// what was dropped itself, or the one folder in it that does, as [[name, bytes], ...] named
// from there. Names that would lead out of it are refused, and so are names that the run's
// files cannot all take (the same name twice, a file where another name needs a folder, a name
// of no file), before anything is stopped.
function dataFiles(files, folders) {
  const lower = folders.map((f) => f.toLowerCase());
  const clean = [];
  for (const [path, bytes] of files) {
    const parts = path.split('/').filter((p) => p !== '' && p !== '.');
    if (parts.includes('..') || path.startsWith('/')) {
      throw new Refusal(`the name ${shown(path)} leads outside what was dropped`);
    }
    clean.push([parts, bytes, path]);
  }
  const holdsData = (depth, top) => clean.some(([parts]) =>
    parts.length > depth + 1 && (depth === 0 || parts[0] === top) &&
    lower.includes(parts[depth].toLowerCase()));
  let depth = 0, top = null;
  if (!holdsData(0, null)) {
    const tops = [...new Set(clean.filter(([p]) => p.length > 1).map(([p]) => p[0]))].filter((t) => holdsData(1, t));
    if (tops.length !== 1) throw new Refusal(`what was dropped holds none of the folders ${folders.join(', ')}`);
    depth = 1;
    top = tops[0];
  }
  const kept = clean.filter(([parts]) => depth === 0 || (parts[0] === top && parts.length > 1));
  const fileNamed = new Map();    // each file's path, by the name it takes
  const folderNamed = new Map();  // each folder's, by a path that needs it
  for (const [parts, , path] of kept) {
    const name = parts.slice(depth).join('/');
    if (name === '') throw new Refusal(`the name ${shown(path)} names no file`);
    if (fileNamed.has(name)) {
      throw new Refusal(`the names ${shown(fileNamed.get(name))} and ${shown(path)} clash: they name the same file`);
    }
    fileNamed.set(name, path);
    for (let k = depth + 1; k < parts.length; ++k) {
      const folder = parts.slice(depth, k).join('/');
      if (!folderNamed.has(folder)) folderNamed.set(folder, path);
    }
  }
  for (const [name, path] of fileNamed) {
    if (folderNamed.has(name)) {
      throw new Refusal(`the names ${shown(path)} and ${shown(folderNamed.get(name))} clash: ` +
                        `one is a file, the other needs a folder of that name`);
    }
  }
  return kept.map(([parts, bytes]) => [parts.slice(depth).join('/'), bytes]);
}

// How many of the data files (as dataFiles names them) the opening reads: those in one of
// `folders` (in any case), not a README or anything else beside them.
function openingFiles(files, folders) {
  const lower = folders.map((f) => f.toLowerCase());
  return files.filter(([name]) => name.includes('/') && lower.includes(name.split('/')[0].toLowerCase())).length;
}

// What is wrong with `url` as a link to a zip, on a page at `base`, or null: only http(s)
// addresses are fetched.
function addressProblem(url, base) {
  let address;
  try {
    address = new URL(url, base);
  } catch (error) {
    return 'it is not an address';
  }
  if (address.protocol !== 'http:' && address.protocol !== 'https:') {
    return `it is a ${shown(address.protocol)} address, not http(s)`;
  }
  return null;
}

// Why the fetch of `url` failed with no answer to read, found by asking again: one that needs
// no leave of the other site is answered when the site does not allow the page to read it; else
// one that does not follow redirects is answered when they never end; else nothing answers.
async function whyNoAnswer(url, fetcher, signal) {
  const ask = (options) => fetcher(url, {...options, signal}).catch(() => null);
  if (await ask({mode: 'no-cors'})) return 'another site must allow it';
  return await ask({redirect: 'manual'}) ? 'its redirects never end' : 'the server does not answer';
}

// The bytes of `response`'s body, refused as soon as they pass `limit`, whether or not the
// server said their length.
async function bodyWithin(response, limit, tooLarge) {
  if (Number(response.headers.get('Content-Length')) > limit) throw tooLarge();
  const reader = response.body.getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      reader.cancel().catch(() => {});
      throw tooLarge();
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

// A zip at `url` (relative to the page at `base`, or any http(s) address whose server allows
// it) as [name, bytes], with fetch `fetcher`: within `limit` bytes and `seconds`.
async function fetchZip(url, {base, fetcher = fetch, limit = DROP_LIMIT, seconds = LINK_SECONDS} = {}) {
  const wrong = addressProblem(url, base);
  if (wrong) throw new Refusal(`${shown(url)} cannot be fetched (${wrong})`);
  const address = new URL(url, base).href;
  const control = new AbortController();
  const timer = setTimeout(() => control.abort(), seconds * 1000);
  const late = () => new Refusal(`${shown(url)} cannot be fetched (no answer within ${seconds} s)`);
  try {
    let response;
    try {
      response = await fetcher(address, {signal: control.signal});
    } catch (error) {
      if (control.signal.aborted) throw late();
      throw new Refusal(`${shown(url)} cannot be fetched (${await whyNoAnswer(address, fetcher, control.signal)})`);
    }
    if (!response.ok) {
      throw new Refusal(`${shown(url)} cannot be fetched (HTTP ${response.status} ${shown(response.statusText)})`);
    }
    let name = new URL(response.url || address).pathname.split('/').pop() || url;
    try {
      name = decodeURIComponent(name);
    } catch (error) {
      // a name that is not percent-encoded UTF-8 is shown as it stands
    }
    const tooLarge = () => new Refusal(`${shown(name)} is larger than ${limit >> 20} MB`);
    try {
      return [name, await bodyWithin(response, limit, tooLarge)];
    } catch (error) {
      throw control.signal.aborted ? late() : error;
    }
  } finally {
    clearTimeout(timer);
  }
}
