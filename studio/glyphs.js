// The story as the editor holds it and as the game reads it, and the codes the font draws.
// Plain functions of their input (tests/web/studio runs them in Node).

// The story's bytes as the editor's text: each byte the character of that code (ISO 8859-1), so
// that every byte of the file is one character the modder sees and keeps. A text area holds
// its line ends as line feeds alone: a story whose every line feed follows a carriage return
// is shown with line feeds and written back with CR LF (`crlf`), and any other carriage return
// is shown as the symbol U+240D, so that none turns into a line end of its own.
const CR_SYMBOL = '\u240d';

function storyText(bytes) {
  let lineFeeds = 0, crlf = 0;
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] !== 0x0a) continue;
    lineFeeds += 1;
    if (i > 0 && bytes[i - 1] === 0x0d) crlf += 1;
  }
  const dos = lineFeeds > 0 && crlf === lineFeeds;
  let text = '';
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (b === 0x0d) {
      if (!(dos && bytes[i + 1] === 0x0a)) text += CR_SYMBOL;
    } else {
      text += String.fromCharCode(b);
    }
  }
  return {text, crlf: dos};
}

// The bytes of one character of the editor's text: a code 0 to 255 is that byte, a line feed
// CR LF in a story of those, the carriage return's symbol its byte, and any other character its
// UTF-8 bytes (which no font of 256 codes draws as the character: the editor marks them so).
function charBytes(c, crlf) {
  if (c === '\n') return crlf ? [0x0d, 0x0a] : [0x0a];
  if (c === CR_SYMBOL) return [0x0d];
  const code = c.codePointAt(0);
  return code < 256 ? [code] : [...new TextEncoder().encode(c)];
}

// The editor's text as the story's bytes.
function storyBytes(text, crlf) {
  const out = [];
  for (const c of text) out.push(...charBytes(c, crlf));
  return Uint8Array.from(out);
}

// The codes a font file (FONTS/basic9.fnt) has a glyph for, as the game loads it: its height,
// then records of a code, a width and width x height pixels, to the end of the file; a record
// of width 0 (or any of a font 0 high) ends the load, the glyphs before it kept. A record cut
// short still loads (its missing bytes read as 255). Without a font (null) there are none.
function fontGlyphs(font) {
  const drawn = new Array(256).fill(false);
  if (!font || font.length === 0) return drawn;
  const height = font[0];
  let at = 1;
  while (at < font.length) {
    const code = font[at];
    const width = at + 1 < font.length ? font[at + 1] : 255;
    if (width === 0 || height === 0) break;
    drawn[code] = true;
    at += 2 + width * height;
  }
  return drawn;
}

// The story's lines as the crawl reads them, each as [first, end) offsets into `bytes`: a
// carriage return is dropped and a byte 1Ah ends the file, as DOS text reading has it. What
// the editor marks in each: the offsets of the bytes the font has no glyph for (a line end
// aside, which takes no room whether drawn or not).
function undrawnBytes(bytes, drawn) {
  const undrawn = [];
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (b === 0x1a) break;
    if (b === 0x0a || b === 0x0d) continue;
    if (!drawn[b]) undrawn.push(i);
  }
  return undrawn;
}

