#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/recording.h"
#include "app/run.h"
#include "app/userdirs.h"
#include "error/quote.h"
#include "files/output.h"
#include "record/screenshot.h"
#include "video/video.h"

namespace pc {

namespace {

// Hands the recorders what the command line says of them beside their files (--video-size),
// and checks their files: two recordings of one file, however it is named, refuse the run.
// Returns the refusal's line, empty when there is none.
std::string setUpRecorders(const Options& options) {
  video::setSize({options.videoSize[0], options.videoSize[1]});
  std::vector<std::pair<std::string, outfile::FileIdentity>> seen;
  for (const auto& [option, file] : options.recordings) {
    const outfile::FileIdentity identity = outfile::identify(file);
    for (const auto& [other, otherIdentity] : seen)
      if (identity == otherIdentity)
        return other + " " + printableName(options.recordings.at(other).native()) + " and " + option + " " +
               printableName(file.native()) + " are one file: each recording needs its own";
    seen.emplace_back(option, identity);
  }
  return "";
}

// Once the recorders are made: a recording written into the process's standard output (a pipe,
// /dev/stdout) has it to itself, and what the program prints goes to standard error instead.
void recordersStarted(const Options& options) {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || S_ISREG(out.st_mode)) return;
  for (const auto& [option, file] : options.recordings) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && info.st_dev == out.st_dev && info.st_ino == out.st_ino) {
      std::fflush(stdout);
      ::dup2(STDERR_FILENO, STDOUT_FILENO);
      return;
    }
  }
}

}  // namespace

int startRecorders(const std::string& name, const Options& options, Machine& machine,
                   const std::function<void(const std::string&)>& onError) {
  if (const std::string refusal = setUpRecorders(options); !refusal.empty()) {
    complain(name, refusal);
    return 2;
  }
  std::vector<std::shared_ptr<Observer>> made;
  for (const RecorderEntry& recorder : recorderTable()) {
    const auto asked = options.recordings.find(recorder.option);
    if (asked == options.recordings.end()) continue;
    try {
      made.push_back(recorder.make(asked->second, onError));
    } catch (const std::exception& e) {
      made.clear();
      if (Machine::quitRequested()) return Machine::requestedQuitStatus();
      complain(name, e.what());
      return 2;
    }
  }
  recordersStarted(options);
  for (auto& recorder : made) machine.addObserver(std::move(recorder));
  return 0;
}

std::function<std::string(const Machine&, const Picture*)> screenshotter(const Program& program) {
  return [&program](const Machine& machine, const Picture* shown) {
    std::string line;
    try {
      std::string why;
      const std::filesystem::path dir = screenshotDir(UserEnvironment::current(), program.title, why);
      if (!why.empty()) std::fprintf(stderr, "%s: %s; the screenshot goes here\n", program.name.c_str(), why.c_str());
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      const auto candidate = [&](int n) {
        return datedName(dir, program.screenshotPrefix, local, shown ? "window" : "", n);
      };
      const std::filesystem::path file = shown ? savePicture(*shown, candidate) : saveScreenshot(machine, candidate);
      line = "screenshot saved as " + printableName(file.native());
    } catch (const std::exception& e) {
      line = std::string("no screenshot: ") + e.what();
    }
    std::fprintf(stderr, "%s: %s\n", program.name.c_str(), line.c_str());
    return line;
  };
}

Picture programIcon(const Program& program) {
  Picture icon;
  if (program.icon.empty()) return icon;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, program.icon.data(), program.icon.size())) return icon;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return icon;
  }
  icon = {static_cast<int>(image.width), static_cast<int>(image.height), std::move(rgb), {}};
  return icon;
}

}  // namespace pc
