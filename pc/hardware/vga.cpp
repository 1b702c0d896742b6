#include "hardware/vga.h"

namespace pc {

void Dac::setWriteIndex(std::uint8_t index) {
  writeIndex_ = index;
  writePhase_ = 0;
  reading_ = false;
}

void Dac::setReadIndex(std::uint8_t index) {
  readIndex_ = index;
  readPhase_ = 0;
  reading_ = true;
}

void Dac::writeData(std::uint8_t value) {
  latch_[writePhase_] = value & 0x3F;
  if (++writePhase_ < 3) return;
  writePhase_ = 0;
  entries_[writeIndex_] = latch_;
  ++writeIndex_;
}

std::uint8_t Dac::readData() {
  const std::uint8_t value = entries_[readIndex_][readPhase_];
  if (++readPhase_ == 3) {
    readPhase_ = 0;
    ++readIndex_;
  }
  return value;
}

void Dac::load(const Palette& palette) {
  entries_ = palette;
  writePhase_ = 0;
  readPhase_ = 0;
}

namespace {

Palette make13h() {
  Palette p{};
  // 0-15: the EGA colours; colour 6 is brown rather than dark yellow.
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t lo = (i & 8) ? 21 : 0;
    const auto c = [&](int bit) { return static_cast<std::uint8_t>(((i & bit) ? 42 : 0) + lo); };
    p[i] = {c(4), c(2), c(1)};
  }
  p[6] = {42, 21, 0};
  // 16-31: grey ramp.
  constexpr std::uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {grey[i], grey[i], grey[i]};
  // 32-247: three intensities, each with three saturations, of a 24-step hue circle that runs
  // blue, magenta, red, yellow, green, cyan, raising or lowering one component at a time.
  constexpr std::uint8_t levels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28}, {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  constexpr std::uint8_t hue[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
  };
  for (int block = 0; block < 9; ++block)
    for (int h = 0; h < 24; ++h)
      p[32 + block * 24 + h] = {levels[block][hue[h][0]], levels[block][hue[h][1]], levels[block][hue[h][2]]};
  // 248-255 stay black.
  return p;
}

Palette make03h() {
  Palette p{};
  // Bits 0-2 are blue, green, red at two thirds; bits 3-5 the same at one third.
  for (int i = 0; i < 64; ++i) {
    const auto c = [&](int hi, int lo) {
      return static_cast<std::uint8_t>(((i >> hi) & 1) * 42 + ((i >> lo) & 1) * 21);
    };
    p[i] = {c(2, 5), c(1, 4), c(0, 3)};
  }
  return p;
}

}  // namespace

const Palette& defaultPalette13h() {
  static const Palette p = make13h();
  return p;
}

const Palette& defaultPalette03h() {
  static const Palette p = make03h();
  return p;
}

const std::array<std::uint8_t, 16>& defaultTextColourMap() {
  static constexpr std::array<std::uint8_t, 16> map = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                       0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  return map;
}

}  // namespace pc
