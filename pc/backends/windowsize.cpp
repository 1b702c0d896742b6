/*
 * Picks a 4:3 starting size from the screen's, and shrinks a requested size to an area, keeping
 * its shape up to rounding.
 */
#include "backends/windowsize.h"

#include <algorithm>

namespace pc {

WindowSize defaultWindowSize(int width, int height) {
  // Three quarters of the tighter side, in 4:3 units: 1920x1080 gives min(360, 270), so 1080x810;
  // never below 320x240.
  const int units = std::max(80, std::min(width * 3 / 4 / 4, height * 3 / 4 / 3));
  return {4 * units, 3 * units};
}

WindowSize fitWindowSize(WindowSize asked, int width, int height) {
  if (asked.width <= 0 || asked.height <= 0 || width <= 0 || height <= 0) return asked;
  if (asked.width <= width && asked.height <= height) return asked;
  // Scaled by the tighter of the two sides, rounded down so that it fits.
  WindowSize fitted;
  // Cross-multiplied in 64 bits to avoid overflow: 1600x900 in 1280x1024 is width-bound, giving
  // 1280x720.
  if (static_cast<long long>(asked.width) * height >= static_cast<long long>(asked.height) * width) {
    fitted = {width, static_cast<int>(static_cast<long long>(asked.height) * width / asked.width)};
  } else {
    fitted = {static_cast<int>(static_cast<long long>(asked.width) * height / asked.height), height};
  }
  // The minimums win over the fit, so the result can exceed a very small area.
  return {std::max(fitted.width, kMinWindowWidth), std::max(fitted.height, kMinWindowHeight)};
}

}  // namespace pc
