// The window takes keys, never text, so the input method SDL opens (X11's, or libxkbcommon's on
// Wayland) needs no table of compose sequences: reading the locale's (thousands of lines) was
// about a quarter of the start-up's CPU.
#pragma once

namespace pc::window {

// Points XCOMPOSEFILE, in this process's environment, at a compose file that holds no sequence:
// a file in memory of this process's own (nothing to make or remove on disk, and nothing that
// makes libxkbcommon complain, as /dev/null would), named in /proc by the process's number. A
// compose file the player named is kept; where no such file can be made, the locale's table is
// read as without this.
void turnComposeOff();

}  // namespace pc::window
