#include "app/recording.h"

namespace pc {

std::optional<std::string> addRecorders(Machine&, const Options& options,
                                        const std::function<void(const std::string&)>&) {
  if (options.framesDir || options.gifFile) return "this build has no recorders (--frames, --gif)";
  return std::nullopt;
}

std::function<void(const Machine&)> screenshotter(const Program&) { return {}; }

}  // namespace pc
