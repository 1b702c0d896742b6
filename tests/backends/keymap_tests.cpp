// Key presses in the window as BIOS keyboard words.
#ifdef QUORVANE_WINDOW
#include <gtest/gtest.h>

#include "window/keymap.h"

// Runs a table of key presses through pc::window::biosKeyWord and compares each result with the
// expected 16-bit word, scan code in the high byte and character in the low, or with no word at
// all.
TEST(Keymap, KeysBecomeScanCodeAndCharacterAsTheBiosBuffersThem) {
  const struct {
    // The key's position sets the high byte: the Q position with SDLK_a gives 0x1061, 0x10 from
    // the position and 0x61 for 'a'.
    SDL_Scancode scancode;
    SDL_Keycode sym;
    // Caps Lock and Shift cancel out for a letter, giving 0x1E61 again; Ctrl+C has low byte 0x03,
    // Alt+X has 0.
    std::uint16_t mods;
    // Empty means the press yields no word, unlike F1's 0x3B00, whose character byte alone is
    // zero.
    std::optional<std::uint16_t> word;
  } cases[] = {
      {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0x1E61},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x1E41},
      {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 0x1E41},
      {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS | KMOD_RSHIFT, 0x1E61},
      {SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, 0x1061},  // AZERTY: the letter follows the layout
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0x2E03},
      {SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0x2D00},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x1C0D},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x011B},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, 0x3920},
      {SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, 0x0221},
      {SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_NONE, 0x352F},
      {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 0x0F00},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0x3B00},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_LSHIFT, 0x5D00},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0x48E0},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, 0x53E0},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 0x4838},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, 0x4800},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 0xE00D},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
      {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, std::nullopt},
      {SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_NONE, std::nullopt},
  };
  // EXPECT_EQ lets later rows run after a mismatch, so the message names the key and modifiers.
  for (const auto& c : cases)
    EXPECT_EQ(pc::window::biosKeyWord(c.scancode, c.sym, c.mods), c.word)
        << SDL_GetScancodeName(c.scancode) << " mods " << c.mods;
}
#endif
