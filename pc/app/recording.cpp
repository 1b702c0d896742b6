#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/recording.h"
#include "record/frames.h"
#include "record/gif.h"
#include "record/picture.h"

namespace pc {

std::optional<std::string> addRecorders(Machine& machine, const Options& options,
                                        const std::function<void(const std::string&)>& failed) {
  try {
    if (options.framesDir) machine.addObserver(std::make_shared<FrameRecorder>(*options.framesDir, failed));
    if (options.gifFile) machine.addObserver(std::make_shared<GifRecorder>(*options.gifFile, failed));
  } catch (const RecordError& e) {
    return e.what();
  }
  return std::nullopt;
}

std::function<void(const Machine&)> screenshotter(const Program& program) {
  return [&program](const Machine& machine) {
    try {
      // Named by the current directory's path when it has one that fits, else relatively.
      std::error_code ec;
      std::filesystem::path dir = std::filesystem::current_path(ec);
      if (ec) dir.clear();
      const std::filesystem::path file = saveScreenshot(machine, dir, program.screenshotPrefix);
      std::fprintf(stderr, "%s: screenshot saved as %s\n", program.name.c_str(), file.c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: no screenshot: %s\n", program.name.c_str(), e.what());
    }
  };
}

}  // namespace pc
