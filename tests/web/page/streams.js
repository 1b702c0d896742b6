// The browsers' CompressionStream and DecompressionStream for the rooms under Node, with
// "deflate-raw": Node has it from 21.2 and 20.12 on, Debian 12's Node 18 does not. Where Node's
// own streams take it, they are used as they are; else the same formats are made from
// node:zlib, which Node's own streams are made from too.
'use strict';

const {Duplex} = require('node:stream');
const zlib = require('node:zlib');

function takes(Stream) {
  try {
    new Stream('deflate-raw');
    return true;
  } catch {
    return false;
  }
}

// A web stream class of the formats `makers` makes ({format: () => a zlib stream}).
function streamOf(makers) {
  return class {
    constructor(format) {
      const make = makers[format];
      if (!make) throw new TypeError(`The argument 'format' is invalid. Received '${format}'`);
      const {readable, writable} = Duplex.toWeb(make());
      this.readable = readable;
      this.writable = writable;
    }
  };
}

const CompressionStream = takes(globalThis.CompressionStream) ? globalThis.CompressionStream
  : streamOf({'deflate-raw': zlib.createDeflateRaw, 'deflate': zlib.createDeflate, 'gzip': zlib.createGzip});
const DecompressionStream = takes(globalThis.DecompressionStream) ? globalThis.DecompressionStream
  : streamOf({'deflate-raw': zlib.createInflateRaw, 'deflate': zlib.createInflate, 'gzip': zlib.createGunzip});

module.exports = {CompressionStream, DecompressionStream};
