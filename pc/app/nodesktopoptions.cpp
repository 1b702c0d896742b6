// A web page's build: no recorders, no window of its own to open, so none of their options.
#include "app/options.h"

namespace pc {

std::span<const OptionEntry> recorderOptions() { return {}; }
std::span<const OptionEntry> windowOptions() { return {}; }

}  // namespace pc
