#include "SOURCE/intro.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "h/font.h"
#include "h/pcx.h"
#include "h/video.h"

#define CRAWL_ROW 150   // where each new pixel row of text is drawn
#define CRAWL_TOP 50    // the band's top row, whose content each step drops
#define CRAWL_ROWS 101  // rows 51 to 151 move up one row each step
#define LINE_CHARS 80   // a line read from the story: 79 characters and its zero

// The story is read as DOS text, one line (at most 79 characters, its line feed included) per
// crawl line; every byte is drawn through the font. A last line without a line end is crawled
// too, and a read error ends the story as its end does. Without a font (loadfont's result is
// not looked at) nothing is drawn and no frame is waited for. The last lines are left in the
// band; the closing mode set clears them.
void dointro() {
  FILE* fileptr;
  unsigned char curstring[LINE_CHARS];
  unsigned int loopvar;
  // The font's height, read once: the name of the font's global, as the program has it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
  unsigned int ysize;
#pragma GCC diagnostic pop
  unsigned char* VIDptr = (unsigned char*)dosptr(0xA0000);
  int gotline;

  loadfont("FONTS\\basic9.fnt");

  fileptr = dosfopen("misc\\stryline", "rt");
  if (fileptr == NULL) {
    setvideomode(0x03);
    dosprintf("dointro() : Error opening misc\\stryline\n");
    exit(1);
  }

  gotline = fgets((char*)curstring, LINE_CHARS, fileptr) != NULL;
  ysize = getfontysize();

  while (gotline && !ferror(fileptr)) {
    for (loopvar = 0; loopvar < ysize; loopvar++) {
      waitretrace();
      waitretrace();
      waitretrace();
      waitretrace();
      waitretrace();
      waitretrace();
      flputsrow(0, CRAWL_ROW, (unsigned char)loopvar, curstring);
      memmove(VIDptr + CRAWL_TOP * 320, VIDptr + (CRAWL_TOP + 1) * 320, CRAWL_ROWS * 320);
    }
    gotline = fgets((char*)curstring, LINE_CHARS, fileptr) != NULL;
  }

  fclose(fileptr);
  setvideomode(0x13);
}

#define TITLE_PCX "graphics\\title.pcx"
#define TITLE_UNROLL 64       // rows 0 to 64 unroll, one step a frame
#define TITLE_FIRST_HELD 157  // colours 157 to 175 rise from black
#define TITLE_HELD 19
#define TITLE_WHITE 255  // rises from black to white

// Unrolls the top of the picture upward, then shows it all and raises its held-back colours:
// 64 + 64 + 64 frames. Opens the picture three times: its pixels, then its palette twice.
void loadtitlescreen() {
  unsigned char* pcxpixels;
  unsigned char pal[TITLE_HELD][3];
  unsigned char tmppal[TITLE_HELD][3];
  unsigned char* VID = (unsigned char*)dosptr(0xA0000);
  int loopvar;
  unsigned int loopvar2;
  unsigned int index;

  pcxpixels = (unsigned char*)malloc(PCX_PIXELS);
  if (pcxpixels == NULL) {
    setvideomode(0x03);
    dosprintf("Error allocating memory: loadtitlescreen();\n");
    exit(1);
  }
  loadpcxpix(TITLE_PCX, pcxpixels);
  showpcxpal(TITLE_PCX);
  setpal(TITLE_WHITE, 0, 0, 0);

  // Each frame, rows 0 to L of every column take the colour of the picture's row L.
  for (loopvar = TITLE_UNROLL; loopvar >= 1; loopvar--) {
    waitretrace();
    index = (unsigned int)loopvar * 320;
    for (loopvar2 = 0; loopvar2 < 320; loopvar2++)
      vline(loopvar2, 0, (unsigned int)loopvar, pcxpixels[index + loopvar2]);
  }

  showpcxpal(TITLE_PCX);
  for (loopvar = 0; loopvar < TITLE_HELD; loopvar++) {
    readpal((unsigned char)(TITLE_FIRST_HELD + loopvar), pal[loopvar]);
    setpal((unsigned char)(TITLE_FIRST_HELD + loopvar), 0, 0, 0);
  }
  memcpy(VID, pcxpixels, PCX_PIXELS);

  for (loopvar = 0; loopvar < 64; loopvar++) {
    waitretrace();
    setpal(TITLE_WHITE, (unsigned char)loopvar, (unsigned char)loopvar, (unsigned char)loopvar);
  }

  memset(tmppal, 0, sizeof(tmppal));
  for (loopvar2 = 0; loopvar2 < 64; loopvar2++) {
    for (loopvar = 0; loopvar < TITLE_HELD; loopvar++) stepfadeup(tmppal[loopvar], pal[loopvar]);
    waitretrace();
    for (loopvar = 0; loopvar < TITLE_HELD; loopvar++)
      setpal((unsigned char)(TITLE_FIRST_HELD + loopvar), tmppal[loopvar][0], tmppal[loopvar][1], tmppal[loopvar][2]);
  }

  free(pcxpixels);
}
