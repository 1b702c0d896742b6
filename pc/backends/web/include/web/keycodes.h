// The keys of a web page's keyboard events as USB usages.
//
// KeyboardEvent.code names a physical key by its place on a US keyboard ("KeyA", "Digit1",
// "ArrowUp", "NumpadEnter"); each name stands for one usage of the USB HID keyboard page, the
// same numbers SDL's scancodes use. So the page's keys reach the BIOS through the same key map
// as the window's.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::web {

// The USB HID usage (keyboard page) of a KeyboardEvent.code, or 0 for a name with none here
// (an unknown key, "Unidentified", media keys).
std::uint16_t usageOfCode(std::string_view code);

}  // namespace pc::web
