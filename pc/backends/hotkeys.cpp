#include "backends/hotkeys.h"

#include <bit>

#include "hardware/keymap.h"

namespace pc {

std::span<const HotkeyRow> hotkeyTable() {
  static constexpr HotkeyRow table[] = {
#include "hotkey_rows.inc"
  };
  return table;
}

Hotkey hotkeyFor(std::uint16_t usage, unsigned mods) {
  const HotkeyRow* best = nullptr;
  for (const HotkeyRow& row : hotkeyTable()) {
    if (row.usage != usage || (mods & row.mods) != row.mods) continue;
    if (!best || std::popcount(row.mods) > std::popcount(best->mods)) best = &row;
  }
  return best ? best->action : Hotkey::none;
}

}  // namespace pc
