// The parts of the VGA that the program reaches, as the hardware behaves.
//
// Palette DAC (256 entries of three 6-bit components, red, green, blue):
//   3C8h write  write index; the next three writes to 3C9h are red, green, blue
//   3C7h write  read index; the next three reads from 3C9h are red, green, blue
//   3C9h        data: a write keeps the low 6 bits of the value; after the third component the
//               entry is stored and the index advances by one (255 wraps to 0). Reads likewise.
//   3C7h read   DAC state: 03h after a read index was set, 00h after a write index
//   3C8h read   the write index
// Input Status 1 at 3DAh: bit 3 (08h) is set during the vertical retrace and bit 0 whenever the
// display is not drawing; the machine paces these reads on its retrace clock.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

using Rgb6 = std::array<std::uint8_t, 3>;
using Palette = std::array<Rgb6, 256>;

// A colour as a monitor shows it, 8 bits a component.
struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// A 6-bit DAC component as 8 bits, the one conversion every picture of the screen uses (the
// window, the frames, the GIF, screenshots, the font tool's specimens): the DAC drives the
// monitor with 64 levels from black to full, so the top bits repeat into the bottom, 0 stays 0
// and 63 becomes 255 (a linear scale, rounded). DOSBox's screenshots use the same formula.
constexpr std::uint8_t dacTo8(std::uint8_t v) {
  v &= 0x3F;
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}
constexpr Rgb8 toRgb8(const Rgb6& v) { return {dacTo8(v[0]), dacTo8(v[1]), dacTo8(v[2])}; }

inline constexpr std::uint16_t kDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;
inline constexpr std::uint8_t kVerticalRetrace = 0x08;
inline constexpr std::uint8_t kDisplayDisabled = 0x01;

class Dac {
 public:
  void setWriteIndex(std::uint8_t index);
  void setReadIndex(std::uint8_t index);
  void writeData(std::uint8_t value);
  std::uint8_t readData();
  std::uint8_t state() const { return reading_ ? 0x03 : 0x00; }
  std::uint8_t writeIndex() const { return writeIndex_; }

  const Palette& entries() const { return entries_; }
  // Loads entries as the BIOS does at a mode set.
  void load(const Palette& palette);

 private:
  Palette entries_{};
  Rgb6 latch_{};
  std::uint8_t writeIndex_ = 0;
  std::uint8_t writePhase_ = 0;
  std::uint8_t readIndex_ = 0;
  std::uint8_t readPhase_ = 0;
  bool reading_ = false;
};

// The VGA BIOS's default palettes.
// Mode 13h: the 16 EGA colours, a 16-step grey ramp, nine blocks of 24 hues, eight blacks.
const Palette& defaultPalette13h();
// Mode 03h: the 64 colours of the EGA's rgbRGB layout in entries 0-63, the rest black.
const Palette& defaultPalette03h();
// Mode 03h attribute controller: text colour 0-15 to DAC entry.
const std::array<std::uint8_t, 16>& defaultTextColourMap();

}  // namespace pc
