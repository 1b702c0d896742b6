// How large a window opens, whatever draws into it: the window's own choice when the player has
// made none, and the smallest it may be.
#pragma once

namespace pc {

// The smallest window a backend opens or lets the player make.
inline constexpr int kMinWindowWidth = 160, kMinWindowHeight = 120;

struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};

// A window size for a desktop whose usable area is `width` x `height`: the largest 4:3 size (a
// multiple of 4x3) within three quarters of the area either way, at least 320x240.
WindowSize defaultWindowSize(int width, int height);

// The size asked for, or where it is larger than the desktop's usable `width` x `height`, the
// largest of its shape that fits (at least the smallest window).
WindowSize fitWindowSize(WindowSize asked, int width, int height);

}  // namespace pc
