// Key presses in the window as the PC's BIOS buffers them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace pc::window {

// The BIOS keyboard word for a key press: the PC scan code in the high byte, the character in
// the low byte (00h for function and keypad keys without a character, E0h for the grey keys of
// the enhanced keyboard). Characters are those of the US layout, except that letters follow the
// desktop's layout (`sym`); Shift and Caps Lock make capitals, Ctrl+letter gives 01h-1Ah, Alt
// gives no character. Nothing for Shift, Ctrl, Alt, the lock keys and keys a PC keyboard lacks,
// which the BIOS does not buffer either.
std::optional<std::uint16_t> biosKeyWord(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mods);

}  // namespace pc::window
