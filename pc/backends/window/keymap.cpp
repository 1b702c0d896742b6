#include "window/keymap.h"

#include "hardware/keymap.h"

namespace pc::window {

unsigned keyMods(std::uint16_t mods) {
  unsigned held = kModNone;
  if (mods & KMOD_SHIFT) held |= kModShift;
  if (mods & KMOD_CTRL) held |= kModCtrl;
  if (mods & KMOD_ALT) held |= kModAlt;
  if (mods & KMOD_CAPS) held |= kModCapsLock;
  if (mods & KMOD_NUM) held |= kModNumLock;
  return held;
}

std::optional<std::uint16_t> biosKeyWord(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mods) {
  // SDL's scancodes are the USB usages; `sym` is the key as the desktop's layout names it.
  const char letter = sym >= 'a' && sym <= 'z' ? static_cast<char>(sym) : 0;
  return pc::biosKeyWord(static_cast<std::uint16_t>(scancode), letter, keyMods(mods));
}

}  // namespace pc::window
