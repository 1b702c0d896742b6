#include "display/screen.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "display/textfont.h"
#include "hardware/screenwatch.h"

namespace pc {

namespace {

bool cursorShown(const Machine& machine) { return pc::cursorShown(machine.retraceNumber()); }

bool blinkingTextShown(const Machine& machine) { return pc::blinkingTextShown(machine.retraceNumber()); }

// Colours as r | g << 8 | b << 16, stored four bytes at a time (the fourth is overwritten by the
// next pixel), three bytes for a last pixel so that nothing is written past the picture.
std::uint32_t packed(const Rgb6& entry) {
  return dacTo8(entry[0]) | (std::uint32_t{dacTo8(entry[1])} << 8) | (std::uint32_t{dacTo8(entry[2])} << 16);
}

void put4(std::uint8_t* p, std::uint32_t colour) { std::memcpy(p, &colour, 4); }

void renderGraphics(const Machine& machine, Picture& out) {
  std::array<std::uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) colours[i] = packed(machine.dac().entries()[i]);
  const auto frame = machine.frame();
  std::uint8_t* p = out.pixels.data();
  for (std::size_t i = 0; i + 1 < frame.size(); ++i, p += 3) put4(p, colours[frame[i]]);
  const std::uint32_t last = colours[frame.back()];
  p[0] = static_cast<std::uint8_t>(last);
  p[1] = static_cast<std::uint8_t>(last >> 8);
  p[2] = static_cast<std::uint8_t>(last >> 16);
}

// Eight bytes, each 0xFF where its bit of `bits` is set, the top bit first (in the order they
// are stored): every byte a copy of `bits`, each keeping its own bit, then each non-zero byte
// made 0xFF.
std::uint64_t byteMask(unsigned bits) {
  constexpr std::uint64_t kEvery = 0x0101010101010101, kHigh = 0x8080808080808080;
  const std::uint64_t kept = (bits * kEvery) & 0x0102040810204080;
  return ((((kept + (kHigh - kEvery)) | kept) & kHigh) >> 7) * 0xFF;
}
constexpr std::uint64_t kEveryByte = 0x0101010101010101;

// The text screen into `out`, `bytes` a pixel: each pixel is `colours[c]` for its text colour c,
// stored by `put` (which may write up to 4 bytes) or, for the last pixel of a row, `putLast`.
template <typename Pixel, typename Put, typename PutLast>
void drawText(const Machine& machine, const std::array<Pixel, 16>& colours, std::uint8_t* out, std::size_t bytes,
              Put put, PutLast putLast) {
  const TextConsole& text = machine.text();
  const bool blinkOn = blinkingTextShown(machine);
  const int cursorRow = text.cursorRow(), cursorColumn = text.cursorColumn();
  const bool cursorOn = cursorShown(machine) && cursorRow >= 0 && cursorRow < kTextRows && cursorColumn >= 0 &&
                        cursorColumn < kTextColumns;
  struct Cell {
    Pixel fg, bg;
    const Glyph8x16* glyph;  // nullptr while a blinking character is hidden
    bool lineGraphics;
  };
  std::array<Cell, kTextColumns> cells;
  const std::size_t stride = static_cast<std::size_t>(kTextWidth) * bytes;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const std::uint8_t code = text.character(column, row);
      const std::uint8_t attribute = text.attribute(column, row);
      const bool glyphShown = !(attribute & 0x80) || blinkOn;
      cells[column] = {colours[attribute & 0x0F], colours[(attribute >> 4) & 0x07],
                       glyphShown ? &kTextFont[code] : nullptr, code >= 0xC0 && code <= 0xDF};
    }
    for (int line = 0; line < kCellHeight; ++line) {
      std::uint8_t* p = out + (row * kCellHeight + line) * stride;
      const bool cursorLine = cursorOn && row == cursorRow && line >= kCursorFirstLine && line <= kCursorLastLine;
      for (int column = 0; column < kTextColumns; ++column) {
        const Cell& cell = cells[column];
        unsigned bits = cell.glyph ? (*cell.glyph)[line] : 0;
        // Nine columns: bit 8 (the leftmost) down to bit 0 (the ninth column).
        bits = (bits << 1) | (cell.lineGraphics ? (bits & 1) : 0);
        if (cursorLine && column == cursorColumn) bits = 0x1FF;
        if constexpr (sizeof(Pixel) == 1) {
          // One byte a pixel: the first eight at once, each byte the foreground's where its bit
          // is set.
          const std::uint64_t ink = byteMask(bits >> 1);
          const std::uint64_t eight = (cell.fg * kEveryByte & ink) | (cell.bg * kEveryByte & ~ink);
          std::memcpy(p, &eight, 8);
          p += 8 * bytes;
        } else {
          for (int x = 0; x < kCellWidth - 1; ++x, p += bytes) put(p, (bits & (0x100u >> x)) ? cell.fg : cell.bg);
        }
        const Pixel last = (bits & 1) ? cell.fg : cell.bg;
        if (column + 1 < kTextColumns)
          put(p, last);
        else
          putLast(p, last);
        p += bytes;
      }
    }
  }
}

// The colour of each text colour 0-15, through the attribute controller and the DAC.
std::array<Rgb8, 16> textColours(const Machine& machine) {
  std::array<Rgb8, 16> colours;
  for (int i = 0; i < 16; ++i) colours[i] = toRgb8(machine.dac().entries()[machine.textColourMap()[i]]);
  return colours;
}

void renderText(const Machine& machine, Picture& out) {
  std::array<std::uint32_t, 16> colours;
  for (int i = 0; i < 16; ++i) colours[i] = packed(machine.dac().entries()[machine.textColourMap()[i]]);
  drawText(machine, colours, out.pixels.data(), 3, put4, [](std::uint8_t* p, std::uint32_t last) {
    p[0] = static_cast<std::uint8_t>(last);
    p[1] = static_cast<std::uint8_t>(last >> 8);
    p[2] = static_cast<std::uint8_t>(last >> 16);
  });
}

}  // namespace

void renderScreen(const Machine& machine, Picture& out) {
  const bool graphics = machine.mode() == kModeGraphics;
  out.width = graphics ? kGraphicsWidth : kTextWidth;
  out.height = graphics ? kGraphicsHeight : kTextHeight;
  out.palette.clear();
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  if (graphics)
    renderGraphics(machine, out);
  else
    renderText(machine, out);
}

void renderScreenIndexed(const Machine& machine, Picture& out) {
  const bool graphics = machine.mode() == kModeGraphics;
  out.width = graphics ? kGraphicsWidth : kTextWidth;
  out.height = graphics ? kGraphicsHeight : kTextHeight;
  out.palette.clear();
  if (graphics) {
    out.pixels.assign(machine.frame().begin(), machine.frame().end());
    std::array<Rgb8, 256> colours;
    for (int i = 0; i < 256; ++i) colours[i] = toRgb8(machine.dac().entries()[i]);
    out.palette.assign(colours.begin(), colours.end());
    return;
  }
  const std::array<Rgb8, 16> colours = textColours(machine);
  out.palette.assign(colours.begin(), colours.end());
  std::array<std::uint8_t, 16> indices;
  for (int i = 0; i < 16; ++i) indices[i] = static_cast<std::uint8_t>(i);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const auto put = [](std::uint8_t* p, std::uint8_t index) { *p = index; };
  drawText(machine, indices, out.pixels.data(), 1, put, put);
}

}  // namespace pc
