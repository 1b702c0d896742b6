// Key presses as the PC's BIOS buffers them, whatever delivers them (a window, a web page).
//
// Keys are named by their USB HID usage (keyboard page): SDL's scancodes are these numbers, and
// a web page's KeyboardEvent.code names them too.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

// The modifiers and locks in force at a key press.
enum KeyMod : unsigned {
  kModNone = 0,
  kModShift = 1u << 0,
  kModCtrl = 1u << 1,
  kModAlt = 1u << 2,
  kModCapsLock = 1u << 3,
  kModNumLock = 1u << 4,
};

// The BIOS keyboard word for a key press: the PC scan code in the high byte, the character in
// the low byte (00h for function and keypad keys without a character, E0h for the grey keys of
// the enhanced keyboard). Characters are those of the US layout, except that letters follow the
// player's layout: `layoutLetter` is the lower-case letter the layout puts on the key ('a' to
// 'z'), or 0 to keep the US one. Shift and Caps Lock make capitals, Ctrl+letter gives 01h-1Ah,
// Alt gives no character. Nothing for Shift, Ctrl, Alt, the lock keys and keys a PC keyboard
// lacks, which the BIOS does not buffer either.
std::optional<std::uint16_t> biosKeyWord(std::uint16_t usage, char layoutLetter, unsigned mods);

}  // namespace pc
