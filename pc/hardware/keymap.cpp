/*
 * Turns a key press into the word the BIOS would buffer, by fixed tables and without any state.
 * biosKeyWord asks greyKeyScan first, then keypadWord for the keypad's range, and takes the
 * remaining keys from mainKey. Just these last go through the layout letter and Shift, Ctrl, Alt
 * and Caps Lock; the keypad heeds Num Lock alone. A key in none of the tables gives no word.
 */
#include "hardware/keymap.h"

namespace pc {

namespace {

// USB usages of the keyboard page.
enum Usage : std::uint16_t {
  kA = 0x04,
  kZ = 0x1D,
  k1 = 0x1E,
  k0 = 0x27,
  kReturn = 0x28,
  // A name without a value is one more than the name before it, so the order here is data: kEscape
  // is 0x29, kCapsLock 0x39 and kF1 0x3A.
  kEscape,
  kBackspace,
  kTab,
  kSpace,
  kMinus,
  kEquals,
  kLeftBracket,
  kRightBracket,
  kBackslash,
  kNonUsHash,
  kSemicolon,
  kApostrophe,
  kGrave,
  kComma,
  kPeriod,
  kSlash,
  kCapsLock,
  kF1,
  kF10 = 0x43,
  kF11,
  kF12,
  kInsert = 0x49,
  kHome,
  kPageUp,
  kDelete,
  kEnd,
  kPageDown,
  kRight,
  kLeft,
  kDown,
  kUp,
  kNumLockClear,
  // This is 0x54; from here to kKpPeriod, 0x63, the usages belong to keypadWord.
  kKpDivide,
  kKpMultiply,
  kKpMinus,
  kKpPlus,
  kKpEnter,
  kKp1,
  kKp5 = 0x5D,
  kKpPeriod = 0x63,
  kNonUsBackslash,
};

// A `scan` of 0 marks a key without an entry; a character of 0 goes into the word as 00h.
struct PcKey {
  std::uint8_t scan = 0;
  char plain = 0, shifted = 0;
  std::uint8_t shiftedScan = 0;  // a different scan code with Shift (function keys), else 0
};

// Letters, digits, punctuation, editing keys, F-keys.
PcKey mainKey(std::uint16_t s) {
  // Indexed by the alphabet, as the usages run, while scan codes follow the keyboard's rows: Q is
  // entry 16 and gives 0x10.
  static constexpr std::uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (s >= kA && s <= kZ) {
    const int i = s - kA;
    return {kLetterScans[i], static_cast<char>('a' + i), static_cast<char>('A' + i)};
  }
  if (s >= k1 && s <= k0) {
    // The usages run from 1 to 9 and then 0, as the scan codes do: 0 is entry 9, with scan code
    // 0x0B and ')' as its shifted character.
    const int i = s - k1;
    return {static_cast<std::uint8_t>(0x02 + i), "1234567890"[i], "!@#$%^&*()"[i]};
  }
  if (s >= kF1 && s <= kF10) {
    // F3 is entry 2: scan code 0x3D, or 0x56 with Shift.
    const int i = s - kF1;
    return {static_cast<std::uint8_t>(0x3B + i), 0, 0, static_cast<std::uint8_t>(0x54 + i)};
  }
  switch (s) {
    case kReturn: return {0x1C, '\r', '\r'};
    case kEscape: return {0x01, 0x1B, 0x1B};
    case kBackspace: return {0x0E, '\b', '\b'};
    // Shift+Tab has no character, so its word is 0F00h.
    case kTab: return {0x0F, '\t', 0};
    case kSpace: return {0x39, ' ', ' '};
    case kMinus: return {0x0C, '-', '_'};
    case kEquals: return {0x0D, '=', '+'};
    case kLeftBracket: return {0x1A, '[', '{'};
    case kRightBracket: return {0x1B, ']', '}'};
    case kBackslash: return {0x2B, '\\', '|'};
    case kNonUsHash: return {0x2B, '#', '~'};
    case kSemicolon: return {0x27, ';', ':'};
    case kApostrophe: return {0x28, '\'', '"'};
    case kGrave: return {0x29, '`', '~'};
    case kComma: return {0x33, ',', '<'};
    case kPeriod: return {0x34, '.', '>'};
    case kSlash: return {0x35, '/', '?'};
    case kNonUsBackslash: return {0x56, '\\', '|'};
    // The scan codes of F11 and F12 do not continue those of F1 to F10, hence entries of their
    // own.
    case kF11: return {0x85, 0, 0, 0x87};
    case kF12: return {0x86, 0, 0, 0x88};
    default: return {};
  }
}

// The grey editing and cursor keys: character E0h.
std::uint8_t greyKeyScan(std::uint16_t s) {
  switch (s) {
    case kInsert: return 0x52;
    case kHome: return 0x47;
    case kPageUp: return 0x49;
    case kDelete: return 0x53;
    case kEnd: return 0x4F;
    case kPageDown: return 0x51;
    case kRight: return 0x4D;
    case kLeft: return 0x4B;
    case kDown: return 0x50;
    case kUp: return 0x48;
    default: return 0;
  }
}

// The mask keeps a negative `ch` from spilling into the scan code's byte. Scan code 1Eh with 'a'
// makes 1E61h.
std::uint16_t word(int scan, int ch) { return static_cast<std::uint16_t>(scan << 8 | (ch & 0xFF)); }

// The keypad: digits with Num Lock, cursor keys (character 00h) without.
std::optional<std::uint16_t> keypadWord(std::uint16_t s, bool numLock) {
  switch (s) {
    // E0h as the scan code tells this key from the main slash, 352Fh; keypad Enter differs from
    // 1C0Dh in the same way.
    case kKpDivide: return word(0xE0, '/');
    case kKpMultiply: return word(0x37, '*');
    case kKpMinus: return word(0x4A, '-');
    case kKpPlus: return word(0x4E, '+');
    case kKpEnter: return word(0xE0, '\r');
    default: break;
  }
  // In the order of the usages: 1 to 9, 0, then the period. Keypad 7 is entry 6: 4737h with Num
  // Lock, 4700h without.
  static constexpr std::uint8_t kDigitScans[11] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53};
  if (s < kKp1 || s > kKpPeriod) return std::nullopt;
  const int i = s - kKp1;
  if (numLock) return word(kDigitScans[i], "1234567890."[i]);
  if (s == kKp5) return std::nullopt;  // nothing without Num Lock
  return word(kDigitScans[i], 0);
}

}  // namespace

std::optional<std::uint16_t> biosKeyWord(std::uint16_t usage, char layoutLetter, unsigned mods) {
  if (const std::uint8_t scan = greyKeyScan(usage)) return word(scan, 0xE0);
  if (usage >= kKpDivide && usage <= kKpPeriod) return keypadWord(usage, (mods & kModNumLock) != 0);
  PcKey key = mainKey(usage);
  if (key.scan == 0) return std::nullopt;
  const bool shift = (mods & kModShift) != 0;
  const bool ctrl = (mods & kModCtrl) != 0;
  const bool alt = (mods & kModAlt) != 0;
  // The letter changes but the scan code stays with the key's position: usage 0x04 with 'q' from
  // the layout gives 1E71h.
  if (usage >= kA && usage <= kZ && layoutLetter >= 'a' && layoutLetter <= 'z') {
    key.plain = layoutLetter;
    key.shifted = static_cast<char>(layoutLetter - 'a' + 'A');
  }
  const bool letter = key.plain >= 'a' && key.plain <= 'z';
  // Alt is tested first and so wins over Ctrl and Shift: Alt+Shift+A is 1E00h.
  if (alt) return word(key.scan, 0);
  // Ctrl+C is 2E03h, as 'c' - 'a' + 1 is 3.
  if (ctrl && letter) return word(key.scan, key.plain - 'a' + 1);
  const bool capitals = letter && ((mods & kModCapsLock) != 0);
  // Shift and Caps Lock together cancel out and give a small letter. Caps Lock leaves other keys
  // alone, so 1 stays '1'.
  const bool shifted = shift != capitals;
  if (shift && key.shiftedScan) return word(key.shiftedScan, 0);
  return word(key.scan, shifted ? key.shifted : key.plain);
}

}  // namespace pc
