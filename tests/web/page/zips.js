// Zip files made byte by byte for the page's tests and fuzzer, every field as given, so that
// they may lie about their entries.
'use strict';

const zlib = require('node:zlib');

// A zip of `entries`: {name, data, method (0 stored, 8 deflated; 8 unless given), packed (the
// bytes stored; data deflated or as it is, unless given), size (data's length unless given),
// flags, nameLength (written in the directory instead of the name's), extra (both headers)}.
function zipOf(entries, {comment = Buffer.alloc(0)} = {}) {
  const locals = [], central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name);
    const data = Buffer.from(entry.data || '');
    const method = entry.method === undefined ? 8 : entry.method;
    const packed = entry.packed || (method === 8 ? zlib.deflateRawSync(data) : data);
    const size = entry.size === undefined ? data.length : entry.size;
    const extra = entry.extra || Buffer.alloc(0);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(entry.flags || 0, 6);
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(size, 22);
    local.writeUInt16LE(name.length, 26);
    local.writeUInt16LE(extra.length, 28);
    const record = Buffer.alloc(46);
    record.writeUInt32LE(0x02014b50, 0);
    record.writeUInt16LE(20, 4);
    record.writeUInt16LE(20, 6);
    record.writeUInt16LE(entry.flags || 0, 8);
    record.writeUInt16LE(method, 10);
    record.writeUInt32LE(packed.length, 20);
    record.writeUInt32LE(size, 24);
    record.writeUInt16LE(entry.nameLength === undefined ? name.length : entry.nameLength, 28);
    record.writeUInt16LE(extra.length, 30);
    record.writeUInt32LE(offset, 42);
    locals.push(local, name, extra, packed);
    central.push(record, name, extra);
    offset += local.length + name.length + extra.length + packed.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  end.writeUInt16LE(comment.length, 20);
  return Buffer.concat([...locals, directory, end, comment]);
}

// `buffer`'s bytes as an ArrayBuffer of their own, as a File's arrayBuffer() gives them.
function arrayBufferOf(buffer) {
  return buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.length);
}

// The opening's three files, small: enough for the reader and the names' rules.
const OPENING = [
  {name: 'FONTS/basic9.fnt', data: Buffer.alloc(300, 7)},
  {name: 'misc/stryline', data: 'Once upon a time\r\n'},
  {name: 'graphics/title.pcx', data: Buffer.alloc(200, 1), method: 0},
];

module.exports = {zipOf, arrayBufferOf, OPENING};
