#include "app/recording.h"

namespace pc {

std::string setUpRecorders(const Options&) { return ""; }

void recordersStarted(const Options&) {}

}  // namespace pc
