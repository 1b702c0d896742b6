// The screen as the monitor shows it: the machine's frame or text screen turned into pixels.
//
// Mode 13h is 320x200 pixels, each a DAC entry. Mode 03h is 720x400: 80x25 cells of 9x16 pixels,
// the glyph from the 8x16 text font (display/textfont.h) in the first 8 columns; the 9th column is
// the background, except for the line-drawing codes C0h-DFh, where it repeats the 8th so that
// lines join. A cell's colours go through the attribute controller (Machine::textColourMap) and
// the DAC: foreground in attribute bits 0-3, background in bits 4-6; bit 7 makes the foreground
// blink. The cursor is the VGA's underline, scan lines 13 and 14 of its cell in the cell's
// foreground colour. Both blink on the retrace count, as the VGA derives them from vertical sync:
// the cursor is shown for 8 retraces and hidden for 8, blinking characters are shown for 16 and
// hidden for 16 (hardware/screenwatch.h); so the picture depends only on the machine's state
// (Machine::retraceNumber).
#pragma once

#include <cstdint>
#include <vector>

#include "display/picture.h"
#include "hardware/machine.h"

namespace pc {

inline constexpr int kGraphicsWidth = 320, kGraphicsHeight = 200;
inline constexpr int kCellWidth = 9, kCellHeight = 16;
inline constexpr int kTextWidth = kTextColumns * kCellWidth;  // 720
inline constexpr int kTextHeight = kTextRows * kCellHeight;   // 400
inline constexpr int kCursorFirstLine = 13, kCursorLastLine = 14;

// The screen as it stands now, an RGB picture: 320x200 in mode 13h, 720x400 in text mode.
void renderScreen(const Machine& machine, Picture& out);

// The same picture as renderScreen, indexed: the frame and the DAC in mode 13h, text colours
// 0-15 (through the attribute controller and the DAC) on the text screen.
void renderScreenIndexed(const Machine& machine, Picture& out);

}  // namespace pc
