// The bitmap font: a table of 256 variable-width glyphs of one height, loaded from a font file,
// and text drawn from it, whole glyphs or one pixel row at a time.
//
// Font file: one byte, the glyph height; then glyph records to the end of the file, each a
// character code byte, a width byte and width x height pixel bytes (palette indices, row by
// row from the top, each row left to right). No signature, no count, no terminator.
#pragma once

#define FONT_CHARS 256

// One glyph slot: its width, and its bitmap of xsize x ysize palette indices (none when empty).
struct FontStruct {
  unsigned char xsize;
  unsigned char* data;
};

extern FontStruct FONTDATA[FONT_CHARS];  // indexed by character code
extern unsigned char ysize;              // glyph height of the loaded font
extern unsigned char FONT_LOADED;        // 1 while a font is loaded

// Loads a font file into FONTDATA. 0: loaded; 1: the file cannot be opened; 2: a glyph bitmap
// cannot be allocated (a glyph of width 0, or any glyph of a font of height 0, is one).
int loadfont(const char* filename);
// Releases every glyph and marks the font as not loaded.
void deinitfont();
// The glyph height of the loaded font, or 0 when none is loaded.
unsigned int getfontysize();

// Draws glyph c with its top-left corner at (x, y); returns its width.
unsigned int flputch(unsigned int x, unsigned int y, unsigned char c);
// Draws a zero-terminated string from (x, y), glyphs edge to edge.
void flputs(unsigned int x, unsigned int y, const unsigned char* string);
// Draws pixel row `row` of glyph c on screen row y from column x; returns the glyph's width.
unsigned int flputchrow(unsigned int x, unsigned int y, unsigned char row, unsigned char c);
// Draws pixel row `row` of every glyph of a zero-terminated string, side by side, on row y.
void flputsrow(unsigned int x, unsigned int y, unsigned char row, const unsigned char* string);
