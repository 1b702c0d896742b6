#include "h/video.h"

#define FRAME_SIZE 64000u

char* VIDEO = (char*)dosptr(0xA0000);

void setvideomode(unsigned char mode) { biosint10(0x0000 | mode); }

void putpixel(unsigned int x, unsigned int y, unsigned char color) {
  unsigned int offset = y * 320 + x;
  if (offset < FRAME_SIZE) VIDEO[offset] = (char)color;
}

unsigned char readpixel(unsigned int x, unsigned int y) {
  unsigned int offset = y * 320 + x;
  if (offset < FRAME_SIZE) return (unsigned char)VIDEO[offset];
  return 0;
}

// The loops stop at their last coordinate rather than past it, so an end at the largest
// unsigned value still ends.
void hline(unsigned int x1, unsigned int x2, unsigned int y, unsigned char color) {
  if (x1 > x2) return;
  for (unsigned int x = x1;; x++) {
    putpixel(x, y, color);
    if (x == x2) break;
  }
}

void vline(unsigned int x, unsigned int y1, unsigned int y2, unsigned char color) {
  if (y1 > y2) return;
  for (unsigned int y = y1;; y++) {
    putpixel(x, y, color);
    if (y == y2) break;
  }
}

void setpal(unsigned char index, unsigned char rval, unsigned char gval, unsigned char bval) {
  outp(PEL_WRITE_ADR, index);
  outp(PEL_DATA, rval);
  outp(PEL_DATA, gval);
  outp(PEL_DATA, bval);
}

void readpal(unsigned char index, unsigned char* bytes) {
  outp(PEL_READ_ADR, index);
  bytes[0] = inp(PEL_DATA);
  bytes[1] = inp(PEL_DATA);
  bytes[2] = inp(PEL_DATA);
}

// Every component is lowered by one before each frame, so 64 frames bring any 6-bit palette to
// black; the DAC is read once, at the start.
void fade2black() {
  unsigned char colors[256][3];
  unsigned int loopvar, loopvar2;

  for (loopvar = 0; loopvar < 256; loopvar++) readpal((unsigned char)loopvar, colors[loopvar]);

  for (loopvar2 = 0; loopvar2 < 64; loopvar2++) {
    for (loopvar = 0; loopvar < 256; loopvar++) {
      if (colors[loopvar][0] > 0) colors[loopvar][0]--;
      if (colors[loopvar][1] > 0) colors[loopvar][1]--;
      if (colors[loopvar][2] > 0) colors[loopvar][2]--;
    }
    waitretrace();
    for (loopvar = 0; loopvar < 256; loopvar++)
      setpal((unsigned char)loopvar, colors[loopvar][0], colors[loopvar][1], colors[loopvar][2]);
  }
}

void stepfadeup(unsigned char* from, unsigned char* to) {
  for (int c = 0; c < 3; c++)
    if (from[c] < to[c]) from[c]++;
}
