#include "app/recording.h"

namespace pc {

void setUpRecorders(const Options&) {}

}  // namespace pc
