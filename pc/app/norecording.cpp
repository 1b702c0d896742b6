#include "app/recording.h"

namespace pc {

void setUpRecorders(const Options&) {}

std::function<std::string(const Machine&, const RgbPixels*)> screenshotter(const Program&) { return {}; }

RgbPixels programIcon(const Program&) { return {}; }

}  // namespace pc
