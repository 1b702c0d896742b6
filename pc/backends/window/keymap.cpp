#include "window/keymap.h"

#include "hardware/keymap.h"

namespace pc::window {

std::optional<std::uint16_t> biosKeyWord(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mods) {
  // SDL's scancodes are the USB usages; `sym` is the key as the desktop's layout names it.
  const char letter = sym >= 'a' && sym <= 'z' ? static_cast<char>(sym) : 0;
  unsigned keyMods = kModNone;
  if (mods & KMOD_SHIFT) keyMods |= kModShift;
  if (mods & KMOD_CTRL) keyMods |= kModCtrl;
  if (mods & KMOD_ALT) keyMods |= kModAlt;
  if (mods & KMOD_CAPS) keyMods |= kModCapsLock;
  if (mods & KMOD_NUM) keyMods |= kModNumLock;
  return pc::biosKeyWord(static_cast<std::uint16_t>(scancode), letter, keyMods);
}

}  // namespace pc::window
