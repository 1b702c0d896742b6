// The story as the editor holds it and as the game reads it, and the codes the font draws.
// Plain functions of their input (tests/web/studio runs them in Node).

// The story's bytes as the editor's text: each byte the character of that code (ISO 8859-1), so
// that every byte of the file is one character the modder sees and keeps.
function storyText(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return text;
}

// The editor's text as the story's bytes: a character of code 0 to 255 is that byte, and any
// other its UTF-8 bytes (which no font of 256 codes draws as the character: the editor marks
// them so).
function storyBytes(text) {
  const out = [];
  for (const c of text) {
    const code = c.codePointAt(0);
    if (code < 256) out.push(code);
    else out.push(...new TextEncoder().encode(c));
  }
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

