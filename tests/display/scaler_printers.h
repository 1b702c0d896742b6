// How the tests of the picture's place and of the scaler show a rectangle and a window size.
#pragma once

#include <ostream>

#include "backends/windowsize.h"
#include "display/scaler.h"

namespace pc {
inline void PrintTo(const PictureRect& r, std::ostream* os) {
  *os << r.width << "x" << r.height << " at (" << r.x << ", " << r.y << ")";
}
inline void PrintTo(const WindowSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }
}  // namespace pc
