#include "window/keymap.h"

namespace pc::window {

namespace {

struct PcKey {
  std::uint8_t scan = 0;
  char plain = 0, shifted = 0;
  std::uint8_t shiftedScan = 0;  // a different scan code with Shift (function keys), else 0
};

// Keys by their USB usage (SDL_Scancode): letters, digits, punctuation, editing keys, F-keys.
PcKey mainKey(SDL_Scancode s) {
  static constexpr std::uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
    const int i = s - SDL_SCANCODE_A;
    return {kLetterScans[i], static_cast<char>('a' + i), static_cast<char>('A' + i)};
  }
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) {
    const int i = s - SDL_SCANCODE_1;
    return {static_cast<std::uint8_t>(0x02 + i), "1234567890"[i], "!@#$%^&*()"[i]};
  }
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) {
    const int i = s - SDL_SCANCODE_F1;
    return {static_cast<std::uint8_t>(0x3B + i), 0, 0, static_cast<std::uint8_t>(0x54 + i)};
  }
  switch (s) {
    case SDL_SCANCODE_RETURN: return {0x1C, '\r', '\r'};
    case SDL_SCANCODE_ESCAPE: return {0x01, 0x1B, 0x1B};
    case SDL_SCANCODE_BACKSPACE: return {0x0E, '\b', '\b'};
    case SDL_SCANCODE_TAB: return {0x0F, '\t', 0};
    case SDL_SCANCODE_SPACE: return {0x39, ' ', ' '};
    case SDL_SCANCODE_MINUS: return {0x0C, '-', '_'};
    case SDL_SCANCODE_EQUALS: return {0x0D, '=', '+'};
    case SDL_SCANCODE_LEFTBRACKET: return {0x1A, '[', '{'};
    case SDL_SCANCODE_RIGHTBRACKET: return {0x1B, ']', '}'};
    case SDL_SCANCODE_BACKSLASH: return {0x2B, '\\', '|'};
    case SDL_SCANCODE_NONUSHASH: return {0x2B, '#', '~'};
    case SDL_SCANCODE_SEMICOLON: return {0x27, ';', ':'};
    case SDL_SCANCODE_APOSTROPHE: return {0x28, '\'', '"'};
    case SDL_SCANCODE_GRAVE: return {0x29, '`', '~'};
    case SDL_SCANCODE_COMMA: return {0x33, ',', '<'};
    case SDL_SCANCODE_PERIOD: return {0x34, '.', '>'};
    case SDL_SCANCODE_SLASH: return {0x35, '/', '?'};
    case SDL_SCANCODE_NONUSBACKSLASH: return {0x56, '\\', '|'};
    case SDL_SCANCODE_F11: return {0x85, 0, 0, 0x87};
    case SDL_SCANCODE_F12: return {0x86, 0, 0, 0x88};
    default: return {};
  }
}

// The grey editing and cursor keys: character E0h.
std::uint8_t greyKeyScan(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_DELETE: return 0x53;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_UP: return 0x48;
    default: return 0;
  }
}

// The keypad: digits with Num Lock, cursor keys (character 00h) without.
std::optional<std::uint16_t> keypadWord(SDL_Scancode s, bool numLock) {
  const auto word = [](int scan, int ch) { return static_cast<std::uint16_t>(scan << 8 | ch); };
  switch (s) {
    case SDL_SCANCODE_KP_DIVIDE: return word(0xE0, '/');
    case SDL_SCANCODE_KP_MULTIPLY: return word(0x37, '*');
    case SDL_SCANCODE_KP_MINUS: return word(0x4A, '-');
    case SDL_SCANCODE_KP_PLUS: return word(0x4E, '+');
    case SDL_SCANCODE_KP_ENTER: return word(0xE0, '\r');
    default: break;
  }
  static constexpr std::uint8_t kDigitScans[11] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53};
  if (s < SDL_SCANCODE_KP_1 || s > SDL_SCANCODE_KP_PERIOD) return std::nullopt;
  const int i = s - SDL_SCANCODE_KP_1;
  if (numLock) return word(kDigitScans[i], "1234567890."[i]);
  if (s == SDL_SCANCODE_KP_5) return std::nullopt;  // nothing without Num Lock
  return word(kDigitScans[i], 0);
}

}  // namespace

std::optional<std::uint16_t> biosKeyWord(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mods) {
  const auto word = [](int scan, int ch) { return static_cast<std::uint16_t>(scan << 8 | (ch & 0xFF)); };
  if (const std::uint8_t scan = greyKeyScan(scancode)) return word(scan, 0xE0);
  if (scancode >= SDL_SCANCODE_KP_DIVIDE && scancode <= SDL_SCANCODE_KP_PERIOD)
    return keypadWord(scancode, (mods & KMOD_NUM) != 0);
  PcKey key = mainKey(scancode);
  if (key.scan == 0) return std::nullopt;
  const bool shift = (mods & KMOD_SHIFT) != 0;
  const bool ctrl = (mods & KMOD_CTRL) != 0;
  const bool alt = (mods & KMOD_ALT) != 0;
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z && sym >= 'a' && sym <= 'z') {
    key.plain = static_cast<char>(sym);
    key.shifted = static_cast<char>(sym - 'a' + 'A');
  }
  const bool letter = key.plain >= 'a' && key.plain <= 'z';
  if (alt) return word(key.scan, 0);
  if (ctrl && letter) return word(key.scan, key.plain - 'a' + 1);
  const bool capitals = letter && ((mods & KMOD_CAPS) != 0);
  const bool shifted = shift != capitals;
  if (shift && key.shiftedScan) return word(key.shiftedScan, 0);
  return word(key.scan, shifted ? key.shifted : key.plain);
}

}  // namespace pc::window
