// The opening as a zip file, the way the player takes one (drop.js's readZip) and a modder's
// unzip unpacks it: the data files at its top, each deflated (or stored, when deflating would
// not make it smaller), names in UTF-8, no folders of their own, a fixed date so that the same
// files always make the same zip. A plain function of its input (tests/web/studio runs it in
// Node).

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

async function deflateRaw(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// 1 January 1980, 00:00, the first time a zip can say.
const ZIP_DATE = (1 << 5) | 1, ZIP_TIME = 0;

// The zip of `files` ([[path, bytes], ...], in that order).
async function writeZip(files) {
  const parts = [], directory = [];
  let offset = 0;
  for (const [path, bytes] of files) {
    const name = new TextEncoder().encode(path);
    const packed = await deflateRaw(bytes);
    const deflated = packed.length < bytes.length;
    const data = deflated ? packed : bytes;
    const fields = {method: deflated ? 8 : 0, crc: crc32(bytes), packed: data.length, size: bytes.length};
    const local = new DataView(new ArrayBuffer(30));
    header(local, 0x04034b50, 4, fields, name.length);
    parts.push(new Uint8Array(local.buffer), name, data);
    const central = new DataView(new ArrayBuffer(46));
    central.setUint32(0, 0x02014b50, true);
    central.setUint16(4, 20, true);  // made by: version 2.0, MS-DOS
    header(central, null, 6, fields, name.length);
    central.setUint32(42, offset, true);
    directory.push(new Uint8Array(central.buffer), name);
    offset += 30 + name.length + data.length;
  }
  const size = directory.reduce((sum, part) => sum + part.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, size, true);
  end.setUint32(16, offset, true);
  return concatenated([...parts, ...directory, new Uint8Array(end.buffer)]);
}

// The fields a local header and a central directory's entry share, from `at` (after the
// signature and, in the directory, the version that made it).
function header(view, signature, at, {method, crc, packed, size}, nameLength) {
  if (signature !== null) view.setUint32(0, signature, true);
  view.setUint16(at, 20, true);             // needs version 2.0
  view.setUint16(at + 2, 0x0800, true);     // names in UTF-8
  view.setUint16(at + 4, method, true);
  view.setUint16(at + 6, ZIP_TIME, true);
  view.setUint16(at + 8, ZIP_DATE, true);
  view.setUint32(at + 10, crc, true);
  view.setUint32(at + 14, packed, true);
  view.setUint32(at + 18, size, true);
  view.setUint16(at + 22, nameLength, true);
}

function concatenated(parts) {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
