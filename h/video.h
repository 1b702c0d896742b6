// The display routines: video modes, the retrace wait, pixels and lines, the palette and fades.
#pragma once

#include "dos/dos.h"

#define INPUT_STATUS_1 0x3DA  // bit 3 set during the vertical retrace
#define VRETRACE 0x08
#define PEL_READ_ADR 0x3C7
#define PEL_WRITE_ADR 0x3C8
#define PEL_DATA 0x3C9

// The frame of mode 13h at linear address 0xA0000: 200 rows of 320 palette indices.
extern char* VIDEO;

// Sets video mode 03h (80x25 text) or 13h (320x200x256) through the BIOS: clears the screen
// and loads the mode's default palette.
void setvideomode(unsigned char mode);

// Returns at the start of the next vertical retrace: one call, one displayed frame.
inline void waitretrace() {
  while (inp(INPUT_STATUS_1) & VRETRACE) {
  }
  while (!(inp(INPUT_STATUS_1) & VRETRACE)) {
  }
}

// Stores color at offset y * 320 + x of the frame; an offset past the frame stores nothing.
void putpixel(unsigned int x, unsigned int y, unsigned char color);
// The pixel at offset y * 320 + x; 0 for an offset past the frame.
unsigned char readpixel(unsigned int x, unsigned int y);
// Pixels x1 to x2 of row y, both ends included, left to right.
void hline(unsigned int x1, unsigned int x2, unsigned int y, unsigned char color);
// Pixels y1 to y2 of column x, both ends included, top to bottom.
void vline(unsigned int x, unsigned int y1, unsigned int y2, unsigned char color);

// Writes one palette entry through the DAC: index, then red, green, blue.
void setpal(unsigned char index, unsigned char rval, unsigned char gval, unsigned char bval);
// Reads one palette entry from the DAC into bytes[0..2] (red, green, blue).
void readpal(unsigned char index, unsigned char* bytes);
// Fades every palette entry from its current value to black in 64 frames.
void fade2black();
// Moves each component of `from` one step up towards `to`; never down.
void stepfadeup(unsigned char* from, unsigned char* to);
