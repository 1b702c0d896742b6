#include "hardware/textconsole.h"

#include <algorithm>

namespace pc {

void TextConsole::clear() {
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    memory_[i * 2] = ' ';
    memory_[i * 2 + 1] = kDefaultAttribute;
  }
  column_ = 0;
  row_ = 0;
}

void TextConsole::write(std::string_view text) {
  for (const char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch == '\n') {
      teletype('\r');
      teletype('\n');
    } else if (ch == '\t') {
      do teletype(' ');
      while (column_ % 8 != 0);
    } else {
      teletype(ch);
    }
  }
}

void TextConsole::teletype(std::uint8_t ch) {
  switch (ch) {
    case '\a': return;
    case '\b':
      if (column_ > 0) --column_;
      return;
    case '\r': column_ = 0; return;
    case '\n': lineFeed(); return;
    default:
      // The teletype keeps the attribute already in the cell.
      memory_[offset(column_, row_)] = ch;
      if (++column_ == kTextColumns) {
        column_ = 0;
        lineFeed();
      }
  }
}

void TextConsole::lineFeed() {
  if (row_ + 1 < kTextRows) {
    ++row_;
    return;
  }
  const std::size_t rowBytes = kTextColumns * 2;
  std::copy(memory_.begin() + rowBytes, memory_.begin() + rowBytes * kTextRows, memory_.begin());
  for (int c = 0; c < kTextColumns; ++c) {
    memory_[offset(c, kTextRows - 1)] = ' ';
    memory_[offset(c, kTextRows - 1) + 1] = kDefaultAttribute;
  }
}

}  // namespace pc
