#include "SOURCE/intro.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "h/font.h"
#include "h/video.h"

#define CRAWL_ROW 150     // where each new pixel row of text is drawn
#define CRAWL_TOP 50      // the band's top row, whose content each step drops
#define CRAWL_ROWS 101    // rows 51 to 151 move up one row each step
#define CRAWL_FRAMES 6    // frames per step
#define LINE_CHARS 80     // a line read from the story: 79 characters and its zero

// The story is read as DOS text, one line (at most 79 characters, its line feed included) per
// crawl line; every byte is drawn through the font. A last line without a line end is crawled
// too, and a read error ends the story as its end does. Without a font (loadfont's result is
// not looked at) nothing is drawn and no frame is waited for. The last lines are left in the
// band; the closing mode set clears them.
void dointro() {
  FILE* fileptr;
  unsigned char curstring[LINE_CHARS];
  unsigned int loopvar;
  unsigned int ysize;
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
