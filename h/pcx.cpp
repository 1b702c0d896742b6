#include "h/pcx.h"

#include <cstdio>
#include <cstdlib>

#include "h/video.h"

#define PCX_RUN 0xC0  // a byte above this is a run count of (byte - PCX_RUN)

// Stops the program: the file named by fname could not be opened by `routine`.
static void pcxopenerror(const char* routine, const char* fname) {
  setvideomode(0x03);
  dosprintf("%s();\nError: Could not open %s for read\n", routine, fname);
  exit(1);
}

// Skips the header and decodes the 64,000 pixels of the stream into where. A failed read
// gives 255 (EOF as an unsigned char), so a stream cut short ends in colour 255.
static void decodepcx(FILE* fp, unsigned char* where) {
  unsigned int count, run, loopvar;
  unsigned char b;

  for (loopvar = 0; loopvar < PCX_HEADER_SIZE; loopvar++) getc(fp);

  count = 0;
  while (count < PCX_PIXELS) {
    b = (unsigned char)getc(fp);
    run = 1;
    if (b > PCX_RUN) {
      run = b - PCX_RUN;
      b = (unsigned char)getc(fp);
    }
    if (run > PCX_PIXELS - count) run = PCX_PIXELS - count;  // the last run stops at the end
    for (loopvar = 0; loopvar < run; loopvar++) where[count + loopvar] = b;
    count += run;
  }
}

// Puts fp at the palette, 768 bytes before the end of the file. A file shorter than that holds
// no palette: fp goes to its end instead, so every palette byte is a failed read (255).
static void seekpcxpal(FILE* fp) {
  if (fseek(fp, -(long)PCX_PAL_SIZE, SEEK_END) != 0) fseek(fp, 0L, SEEK_END);
}

// Reads the 256 palette entries at fp's position, each component shifted to 6 bits, and either
// sets them in the DAC (where is null) or stores them at where[3 * index].
static void readpcxpal(FILE* fp, unsigned char* where) {
  unsigned int loopvar;
  unsigned char red, green, blue;

  for (loopvar = 0; loopvar < 256; loopvar++) {
    red = (unsigned char)getc(fp) >> 2;
    green = (unsigned char)getc(fp) >> 2;
    blue = (unsigned char)getc(fp) >> 2;
    if (where == NULL) {
      setpal((unsigned char)loopvar, red, green, blue);
    } else {
      where[loopvar * 3] = red;
      where[loopvar * 3 + 1] = green;
      where[loopvar * 3 + 2] = blue;
    }
  }
}

// The pixels go into the frame under the old palette; the picture's palette follows.
int showpcx(const char* fname) {
  unsigned char* VID = (unsigned char*)dosptr(0xA0000);
  FILE* fp = dosfopen(fname, "rb");
  if (fp == NULL) pcxopenerror("showpcx", fname);

  decodepcx(fp, VID);
  seekpcxpal(fp);
  readpcxpal(fp, NULL);
  fclose(fp);
  return 0;
}

void loadpcxpix(const char* fname, unsigned char* where) {
  FILE* fp = dosfopen(fname, "rb");
  if (fp == NULL) pcxopenerror("loadpcxpix", fname);

  decodepcx(fp, where);
  fclose(fp);
}

void loadpcxpal(const char* fname, unsigned char* where) {
  FILE* fp = dosfopen(fname, "rb");
  if (fp == NULL) pcxopenerror("loadpcxpal", fname);

  seekpcxpal(fp);
  readpcxpal(fp, where);
  fclose(fp);
}

void showpcxpal(const char* fname) {
  FILE* fp = dosfopen(fname, "rb");
  if (fp == NULL) pcxopenerror("showpcxpal", fname);

  seekpcxpal(fp);
  readpcxpal(fp, NULL);
  fclose(fp);
}
