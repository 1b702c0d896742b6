#include "backends/windowsize.h"

#include <algorithm>

namespace pc {

WindowSize defaultWindowSize(int width, int height) {
  const int units = std::max(80, std::min(width * 3 / 4 / 4, height * 3 / 4 / 3));
  return {4 * units, 3 * units};
}

}  // namespace pc
