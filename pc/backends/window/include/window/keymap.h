// Key presses in the window as the PC's BIOS buffers them: SDL's key events onto the shared key
// map (hardware/keymap.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace pc::window {

// SDL's modifiers and locks as the key map's KeyMods (hardware/keymap.h).
unsigned keyMods(std::uint16_t mods);

// The BIOS keyboard word for a key press (hardware/keymap.h), letters as the desktop's layout
// places them (`sym`).
std::optional<std::uint16_t> biosKeyWord(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mods);

}  // namespace pc::window
