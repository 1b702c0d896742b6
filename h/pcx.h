// The PCX routines: 320x200 pictures of 256 colours, the pixels into the frame or a buffer, the
// palette into the DAC or a buffer.
//
// The file is taken to be of the one kind the program uses, and no header field is read: a
// 128-byte header, then a run-length coded pixel stream that decodes to 64,000 bytes (rows of
// 320, top row first; runs may cross rows), and the palette in the last 768 bytes of the file
// (red, green, blue for entries 0 to 255, 8 bits a component; shifted right by 2 to the DAC's
// 6 bits). In the stream a byte above 0xC0 is a count (byte - 0xC0) for the byte after it; any
// other byte, 0xC0 itself included, is one pixel. A run past the 64,000th byte is cut there.
//
// A byte that cannot be read (the file ends early, or a read fails) counts as 255: a stream cut
// short fills the rest of the picture with colour 255. A file too short to hold a palette has
// none: its 768 palette bytes are all such failed reads, so every entry reads as (63, 63, 63).
//
// A file that cannot be opened stops the program: text mode, a message naming the routine and
// the file, exit status 1.
#pragma once

#define PCX_HEADER_SIZE 128
#define PCX_PIXELS 64000u  // 320 x 200
#define PCX_PAL_SIZE 768   // 256 entries x red, green, blue

// Decodes the picture into the frame, then sets the 256 DAC entries from its palette; returns 0.
int showpcx(const char* fname);
// Decodes the picture into where[0..63999]; the palette is left alone.
void loadpcxpix(const char* fname, unsigned char* where);
// Stores the picture's palette, 6 bits a component, into where[0..767]: entry i at where[3i].
void loadpcxpal(const char* fname, unsigned char* where);
// Sets the 256 DAC entries from the picture's palette, in index order.
void showpcxpal(const char* fname);
