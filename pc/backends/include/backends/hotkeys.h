// The keys a backend with a player at it keeps for itself (fullscreen, the way of scaling,
// screenshots): the one table the window and the page read, pc/backends/hotkeys.txt.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

// screenshot: of the emulated screen; windowshot: of the picture as the window shows it.
enum class Hotkey { none, fullscreen, scaling, screenshot, windowshot };

struct HotkeyRow {
  Hotkey action;
  std::string_view code;  // as a web page's KeyboardEvent.code names the key
  std::uint16_t usage;    // its USB HID usage, which SDL's scancodes are
  unsigned mods;          // the KeyMods that must be held with it
};

std::span<const HotkeyRow> hotkeyTable();

// What the key of USAGE, pressed with MODS (KeyMods) held, does: of its rows whose modifiers
// are all held, the one that asks for most (Shift+F12 before F12); Hotkey::none when it is the
// program's, to go to the BIOS.
Hotkey hotkeyFor(std::uint16_t usage, unsigned mods);

}  // namespace pc
