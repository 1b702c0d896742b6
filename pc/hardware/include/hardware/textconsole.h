// The 80x25 colour text screen of mode 03h and the BIOS teletype that writes it.
//
// The screen lives in text memory as on the VGA: at 0xB8000, one 16-bit cell a character, the
// character code in the low byte and the attribute (foreground in bits 0-3, background in bits
// 4-6, blink in bit 7) in the high byte. The teletype handles CR, LF, BS and BEL and scrolls the
// screen up at its bottom; DOS's console adds CR before each LF of a program's output and
// expands TAB to the next multiple of 8 columns.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr std::uint8_t kDefaultAttribute = 0x07;  // light grey on black

class TextConsole {
 public:
  // `memory` is the text window; the screen is its first 80 x 25 x 2 bytes.
  explicit TextConsole(std::span<std::uint8_t> memory) : memory_(memory) {}

  // The mode set: every cell a space in light grey on black, the cursor home.
  void clear();
  // Output of a program through DOS to the console.
  void write(std::string_view text);
  // One character through the BIOS teletype.
  void teletype(std::uint8_t ch);

  std::uint8_t character(int column, int row) const { return memory_[offset(column, row)]; }
  std::uint8_t attribute(int column, int row) const { return memory_[offset(column, row) + 1]; }
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }

 private:
  static std::size_t offset(int column, int row) { return static_cast<std::size_t>(row * kTextColumns + column) * 2; }
  void lineFeed();

  std::span<std::uint8_t> memory_;
  int column_ = 0;
  int row_ = 0;
};

}  // namespace pc
