#include "h/font.h"

#include <stdio.h>
#include <stdlib.h>

#include "h/video.h"

FontStruct FONTDATA[FONT_CHARS];
unsigned char ysize = 0;
unsigned char FONT_LOADED = 0;

// Tells the machine which codes the text routines draw: those with a glyph.
static void telldrawn() {
  unsigned char drawn[FONT_CHARS];
  unsigned int loopvar;

  for (loopvar = 0; loopvar < FONT_CHARS; loopvar++) drawn[loopvar] = FONTDATA[loopvar].xsize != 0;
  dosdrawncodes(drawn);
}

// Empties every slot, releasing the bitmaps it holds.
static void emptyfont() {
  unsigned int loopvar;

  for (loopvar = 0; loopvar < FONT_CHARS; loopvar++) {
    free(FONTDATA[loopvar].data);
    FONTDATA[loopvar].data = NULL;
    FONTDATA[loopvar].xsize = 0;
  }
  telldrawn();
}

// Reads the font file byte by byte. A byte read past the end of the file inside a record is
// taken as 255, so a file cut short in its last record still loads. The glyphs of a font loaded
// before, and the earlier bitmap of a code that comes twice, are released as they are replaced.
int loadfont(const char* filename) {
  FILE* fileptr;
  int code;
  unsigned int size, loopvar;
  FontStruct* glyph;

  emptyfont();

  fileptr = dosfopen(filename, "rb");
  if (fileptr == NULL) return 1;

  ysize = (unsigned char)fgetc(fileptr);

  code = fgetc(fileptr);
  while (code != EOF) {
    glyph = &FONTDATA[code];
    free(glyph->data);
    glyph->data = NULL;
    glyph->xsize = (unsigned char)fgetc(fileptr);

    size = (unsigned int)glyph->xsize * ysize;
    if (size > 0) glyph->data = (unsigned char*)malloc(size);
    if (glyph->data == NULL) {
      glyph->xsize = 0;
      fclose(fileptr);
      telldrawn();
      return 2;
    }
    for (loopvar = 0; loopvar < size; loopvar++) glyph->data[loopvar] = (unsigned char)fgetc(fileptr);

    code = fgetc(fileptr);
  }

  fclose(fileptr);
  FONT_LOADED = 1;
  telldrawn();
  return 0;
}

void deinitfont() {
  emptyfont();
  FONT_LOADED = 0;
}

unsigned int getfontysize() { return FONT_LOADED ? ysize : 0; }

// Every pixel of the cell is drawn, value 0 included: a glyph paints its background too.
unsigned int flputch(unsigned int x, unsigned int y, unsigned char c) {
  unsigned int index = 0, loopvar, loopvar2;

  for (loopvar = 0; loopvar < ysize; loopvar++)
    for (loopvar2 = 0; loopvar2 < FONTDATA[c].xsize; loopvar2++)
      putpixel(x + loopvar2, y + loopvar, FONTDATA[c].data[index++]);
  return FONTDATA[c].xsize;
}

void flputs(unsigned int x, unsigned int y, const unsigned char* string) {
  while (*string) x += flputch(x, y, *string++);
}

// A row at or below the glyph's last one draws nothing; the width is returned all the same.
unsigned int flputchrow(unsigned int x, unsigned int y, unsigned char row, unsigned char c) {
  unsigned int index, loopvar;

  if (row >= ysize) return FONTDATA[c].xsize;
  index = (unsigned int)FONTDATA[c].xsize * row;
  for (loopvar = 0; loopvar < FONTDATA[c].xsize; loopvar++) putpixel(x + loopvar, y, FONTDATA[c].data[index++]);
  return FONTDATA[c].xsize;
}

void flputsrow(unsigned int x, unsigned int y, unsigned char row, const unsigned char* string) {
  while (*string) x += flputchrow(x, y, row, *string++);
}
