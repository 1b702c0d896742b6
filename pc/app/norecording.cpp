#include "app/recording.h"

namespace pc {

std::optional<std::string> addRecorders(Machine&, const Options& options,
                                        const std::function<void(const std::string&)>&) {
  if (options.framesDir || options.gifFile || options.videoFile)
    return "this build has no recorders (--frames, --gif, --video)";
  return std::nullopt;
}

std::function<std::string(const Machine&, const RgbPixels*)> screenshotter(const Program&) { return {}; }

RgbPixels programIcon(const Program&) { return {}; }

}  // namespace pc
