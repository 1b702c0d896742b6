// A web page's key presses (KeyboardEvent.code) as USB usages, and through the shared key map as
// BIOS keyboard words.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "backends/hotkeys.h"
#include "hardware/keyboard.h"
#include "hardware/keymap.h"
#include "web/keycodes.h"
#include "web/spoken.h"
#ifdef QUORVANE_WINDOW
#include <SDL.h>
#endif

TEST(WebKeys, KeyPressesBecomeTheWordsTheWindowGives) {
  const struct {
    const char* code;
    char letter;  // the layout's letter (KeyboardEvent.key, lower case)
    unsigned mods;
    std::optional<std::uint16_t> word;
  } cases[] = {
      {"KeyA", 'a', pc::kModNone, 0x1E61},
      {"KeyA", 'a', pc::kModShift, 0x1E41},
      {"KeyA", 'a', pc::kModCapsLock | pc::kModShift, 0x1E61},
      {"KeyQ", 'a', pc::kModNone, 0x1061},  // AZERTY: the letter follows the layout
      {"KeyC", 'c', pc::kModCtrl, 0x2E03},
      {"KeyX", 'x', pc::kModAlt, 0x2D00},
      {"Digit1", 0, pc::kModShift, 0x0221},
      {"Digit0", 0, pc::kModNone, 0x0B30},
      {"Enter", 0, pc::kModNone, pc::kEnterKey},
      {"Space", 0, pc::kModNone, 0x3920},
      {"Backquote", 0, pc::kModNone, 0x2960},
      {"F10", 0, pc::kModShift, 0x5D00},
      {"F12", 0, pc::kModNone, 0x8600},
      {"ArrowUp", 0, pc::kModNone, 0x48E0},
      {"Numpad8", 0, pc::kModNumLock, 0x4838},
      {"Numpad8", 0, pc::kModNone, 0x4800},
      {"NumpadEnter", 0, pc::kModNone, 0xE00D},
      {"IntlBackslash", 0, pc::kModNone, 0x565C},
      {"ShiftLeft", 0, pc::kModShift, std::nullopt},
      {"CapsLock", 0, pc::kModNone, std::nullopt},
      {"MetaLeft", 0, pc::kModNone, std::nullopt},
      {"Unidentified", 0, pc::kModNone, std::nullopt},
      {"", 0, pc::kModNone, std::nullopt},
      {"Key", 0, pc::kModNone, std::nullopt},
      {"KeyAA", 0, pc::kModNone, std::nullopt},
      {"Digit", 0, pc::kModNone, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc::biosKeyWord(pc::web::usageOfCode(c.code), c.letter, c.mods), c.word) << c.code << " mods " << c.mods;
}

#ifdef QUORVANE_WINDOW
// The page's names and SDL's scancodes are the same USB usages.
TEST(WebKeys, CodesNameTheUsagesOfSdlScancodes) {
  const struct {
    const char* code;
    SDL_Scancode scancode;
  } cases[] = {
      {"KeyA", SDL_SCANCODE_A},
      {"KeyZ", SDL_SCANCODE_Z},
      {"Digit1", SDL_SCANCODE_1},
      {"Digit9", SDL_SCANCODE_9},
      {"Digit0", SDL_SCANCODE_0},
      {"Enter", SDL_SCANCODE_RETURN},
      {"Escape", SDL_SCANCODE_ESCAPE},
      {"Backslash", SDL_SCANCODE_BACKSLASH},
      {"Quote", SDL_SCANCODE_APOSTROPHE},
      {"Backquote", SDL_SCANCODE_GRAVE},
      {"F1", SDL_SCANCODE_F1},
      {"F12", SDL_SCANCODE_F12},
      {"F24", SDL_SCANCODE_F24},
      {"Pause", SDL_SCANCODE_PAUSE},
      {"PageDown", SDL_SCANCODE_PAGEDOWN},
      {"ArrowUp", SDL_SCANCODE_UP},
      {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
      {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
      {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
      {"Numpad0", SDL_SCANCODE_KP_0},
      {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
      {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
      {"ContextMenu", SDL_SCANCODE_APPLICATION},
      {"NumpadEqual", SDL_SCANCODE_KP_EQUALS},
      {"IntlRo", SDL_SCANCODE_INTERNATIONAL1},
      {"IntlYen", SDL_SCANCODE_INTERNATIONAL3},
      {"ControlLeft", SDL_SCANCODE_LCTRL},
      {"MetaRight", SDL_SCANCODE_RGUI},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::web::usageOfCode(c.code), c.scancode) << c.code;
}
#endif

TEST(WebKeys, WebWordsLinesReadAsTextBecomeWordsForScreenReaders) {
  const struct {
    std::string_view text;
    std::string words;
  } cases[] = {
      {"       For three hundred years\n", "For three hundred years"},
      {"\n", ""},
      {"   \t \n", ""},
      {"no line end", "no line end"},
      {"a\tb\x01\n", "a b"},
      {"caf\xE9 \xA0\xFF\n", "caf\xC3\xA9 \xC2\xA0\xC3\xBF"},  // Latin-1, as the font's codes
      {"\x85\x9F x \x7F", "x"},                                // C1 controls and DEL are blanks
  };
  for (const auto& c : cases) EXPECT_EQ(pc::web::spokenText(c.text), c.words) << c.text;
}

TEST(WebKeys, WebWordsEachLineIsSaidOnceWhenTheNextNewScreenShowsIt) {
  pc::web::SpokenLines lines;
  EXPECT_EQ(lines.shown(1), std::nullopt);  // nothing read yet
  lines.read("  one\n", 1);
  EXPECT_EQ(lines.shown(1), "one");
  EXPECT_EQ(lines.shown(1), std::nullopt);  // said once
  lines.read("\n", 1);
  EXPECT_EQ(lines.shown(1), std::nullopt);  // a blank line is not said

  // A line that the program reads through without a screen between is not said, nor one that
  // a mode set cleared before it was shown.
  lines.read("never shown\n", 1);
  lines.read("two\n", 1);
  EXPECT_EQ(lines.shown(1), "two");
  lines.read("three\n", 1);
  EXPECT_EQ(lines.shown(2), std::nullopt);
  EXPECT_EQ(lines.shown(2), std::nullopt);

  // A line longer than one read is said whole, once.
  lines.read("a long ", 2);
  lines.read("line", 2);
  lines.read(" ends\n", 2);
  EXPECT_EQ(lines.shown(2), "a long line ends");
  lines.read("last, without an end", 2);
  EXPECT_EQ(lines.shown(2), "last, without an end");
}

// What is said of a line is what is drawn of it: each read up to its first NUL (the program
// draws a string), without the codes its font lacks; and a line of a megabyte adds two crawl
// lines' worth, cut with an ellipsis.
TEST(WebKeys, WebWordsOnlyWhatIsDrawnIsSaidAndALineIsBounded) {
  using namespace std::string_view_literals;
  pc::web::SpokenLines lines;
  lines.read("shown\0hidden after the NUL\n"sv, 1);
  EXPECT_EQ(lines.shown(1), "shown");
  lines.read("a piece \0not drawn"sv, 1);
  lines.read("the next piece\n"sv, 1);
  EXPECT_EQ(lines.shown(1), "a piece the next piece");
  lines.read("\0all of it hidden\n"sv, 1);
  EXPECT_EQ(lines.shown(1), std::nullopt);

  // Nor is a code its font has no glyph for (it takes no room on the screen): é here.
  std::array<bool, 256> font{};
  for (const unsigned char c : std::string_view("abcdefghijklmnopqrstuvwxyz \n")) font[c] = true;
  lines.read("caf\xE9 au lait\n", 1, font);
  EXPECT_EQ(lines.shown(1), "caf au lait");
  lines.read("\xE9\xE9\n", 1, font);
  EXPECT_EQ(lines.shown(1), std::nullopt);

  const std::string piece(79, 'x');
  for (int i = 0; i < (1 << 20) / 79; ++i) lines.read(piece, 1);
  lines.read("\n", 1);
  const auto said = lines.shown(1);
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(*said, std::string(160, 'x') + "\u2026");
  // Bounded, the next line is said whole again.
  lines.read("next\n", 1);
  EXPECT_EQ(lines.shown(1), "next");
}

// The keys the window and the page keep for themselves, from their one table: each row's two
// names of its key name the same key, and what a press does with modifiers held or not.
TEST(WebKeys, HotkeysTheTableNamesOneKeyTwiceAndModifiersMustBeHeld) {
  ASSERT_FALSE(pc::hotkeyTable().empty());
  for (const pc::HotkeyRow& row : pc::hotkeyTable()) {
    EXPECT_EQ(pc::web::usageOfCode(row.code), row.usage) << row.code;
  }
  using pc::Hotkey;
  const struct {
    const char* code;
    unsigned mods;
    Hotkey action;
  } cases[] = {
      {"F11", pc::kModNone, Hotkey::fullscreen},
      {"F11", pc::kModShift | pc::kModNumLock, Hotkey::fullscreen},
      {"Enter", pc::kModAlt, Hotkey::fullscreen},
      {"Enter", pc::kModAlt | pc::kModCtrl, Hotkey::fullscreen},
      {"NumpadEnter", pc::kModAlt, Hotkey::fullscreen},
      {"Enter", pc::kModNone, Hotkey::none},  // the program's Enter
      {"NumpadEnter", pc::kModShift, Hotkey::none},
      {"F10", pc::kModNone, Hotkey::scaling},
      {"F12", pc::kModNone, Hotkey::screenshot},
      {"F12", pc::kModShift, Hotkey::windowshot},  // the screenshot as the window shows it
      {"F12", pc::kModShift | pc::kModAlt, Hotkey::windowshot},
      {"F9", pc::kModNone, Hotkey::none},
      {"KeyA", pc::kModAlt, Hotkey::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::hotkeyFor(pc::web::usageOfCode(c.code), c.mods), c.action) << c.code << " with " << c.mods;
  }
}
