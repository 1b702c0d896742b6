// The window's settings as values: what the window's command-line options (--fullscreen,
// --window, --scale, --scaling) and the settings file (app/settings.h) both give, their limits,
// how they are read and how one set is laid over another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backends/windowsize.h"
#include "display/scaler.h"

namespace pc {

struct Settings {
  std::optional<bool> fullscreen;
  std::optional<WindowSize> window;
  std::optional<int> scale;
  std::optional<Scaling> scaling;
  bool operator==(const Settings&) const = default;
};

// The limits of a window's size (the smallest is backends/windowsize.h's) and scale factor.
inline constexpr int kMaxWindowSide = 16384;
inline constexpr int kMaxScale = 16;

// The values as the options and the file write them; nullopt for anything else. A window is
// "WIDTHxHEIGHT" within the limits above, a scale a whole number from 1 to kMaxScale, a yes/no
// "yes" or "no" (also "true"/"false", "on"/"off", "1"/"0").
std::optional<WindowSize> parseWindowSize(std::string_view text);
std::optional<int> parseScale(std::string_view text);
std::optional<bool> parseYesNo(std::string_view text);

// `over` laid over `under`: each setting `over` has wins, and a window size from `over` (its
// window or scale) replaces both of `under`'s, and leaves `under`'s fullscreen out unless `over`
// gives its own (so a window size on the command line opens a window).
Settings combine(const Settings& under, const Settings& over);

// The size of the window the settings ask for, or nullopt when they name none.
std::optional<WindowSize> windowSize(const Settings& settings);

// What the command line's window options leave to guess, one line: with --fullscreen and a
// window's size (--window or --scale), the window opens fullscreen, and at that size when
// fullscreen is left. Empty when there is nothing to say.
std::string whichWindowWins(const Settings& options);

// What a run whose backend shows no window says of the window's options the command line gave,
// one line naming them: they do nothing there. Empty when none was given.
std::string unusedWindowOptions(const Settings& options, std::string_view backend);

}  // namespace pc
