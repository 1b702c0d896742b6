#include "backends/hotkeys.h"

#include "hardware/keymap.h"

namespace pc {

std::span<const HotkeyRow> hotkeyTable() {
  static constexpr HotkeyRow table[] = {
#include "hotkey_rows.inc"
  };
  return table;
}

Hotkey hotkeyFor(std::uint16_t usage, unsigned mods) {
  for (const HotkeyRow& row : hotkeyTable()) {
    if (row.usage == usage && (mods & row.mods) == row.mods) return row.action;
  }
  return Hotkey::none;
}

}  // namespace pc
