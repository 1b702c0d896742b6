#include "app/recording.h"

namespace pc {

void setUpRecorders(const Options&) {}

std::function<std::string(const Machine&, const Picture*)> screenshotter(const Program&) { return {}; }

Picture programIcon(const Program&) { return {}; }

}  // namespace pc
