// The options only a desktop has: the recorders' (app/recording.h) and the window's.
#include "app/recording.h"
#include "optionvalues.h"

namespace pc {

namespace {

using optionvalues::listed;
using optionvalues::needs;
using optionvalues::Problem;

std::string sizeLimits(int minWidth, int minHeight, int maxSide) {
  return "from " + std::to_string(minWidth) + "x" + std::to_string(minHeight) + " to " + std::to_string(maxSide) + "x" +
         std::to_string(maxSide);
}

Problem setRecording(const OptionEntry& self, std::string_view value, Options& options) {
  if (value.empty()) return needs(self);
  options.recordings[std::string(self.name)] = std::filesystem::path(value);
  return std::nullopt;
}

Problem setVideoSize(const OptionEntry&, std::string_view value, Options& options) {
  const auto size = parseVideoSize(value);
  if (!size)
    return "needs WIDTHxHEIGHT, even, " + sizeLimits(kMinVideoSide, kMinVideoSide, kMaxVideoSide) + ", not " +
           quoted(value, kEchoLimit);
  options.videoSize = *size;
  return std::nullopt;
}

Problem setFullscreen(const OptionEntry&, std::string_view, Options& options) {
  options.window.fullscreen = true;
  return std::nullopt;
}

Problem setWindow(const OptionEntry&, std::string_view value, Options& options) {
  options.window.window = parseWindowSize(value);
  if (!options.window.window)
    return "needs WIDTHxHEIGHT, " + sizeLimits(kMinWindowWidth, kMinWindowHeight, kMaxWindowSide) + ", not " +
           quoted(value, kEchoLimit);
  return std::nullopt;
}

Problem setScale(const OptionEntry&, std::string_view value, Options& options) {
  options.window.scale = parseScale(value);
  if (!options.window.scale)
    return "needs a whole number from 1 to " + std::to_string(kMaxScale) + ", not " + quoted(value, kEchoLimit);
  return std::nullopt;
}

Problem setScaling(const OptionEntry& self, std::string_view value, Options& options) {
  options.window.scaling = parseScaling(value);
  if (!options.window.scaling) return "takes " + listed(self.choices()) + ", not " + quoted(value, kEchoLimit);
  return std::nullopt;
}

std::vector<std::string> scalingChoices() {
  std::vector<std::string> names;
  Scaling scaling = Scaling::Sharp;
  do {
    names.emplace_back(scalingName(scaling));
    scaling = nextScaling(scaling);
  } while (scaling != Scaling::Sharp);
  return names;
}

constexpr OptionEntry kVideoSize = {.name = "--video-size",
                                    .value = "WxH",
                                    .what = "WIDTHxHEIGHT",
                                    .help = "the video's size (even sides; 640x480 by default)",
                                    .onlyWith = "--video",
                                    .apply = setVideoSize};

constexpr OptionEntry kWindowOptions[] = {
    {.name = "--fullscreen", .help = "open the window fullscreen", .apply = setFullscreen},
    {.name = "--window",
     .value = "WxH",
     .what = "WIDTHxHEIGHT",
     .help = "open the window at W x H pixels (e.g. 960x720), not fullscreen",
     .setting = "window size",
     .apply = setWindow},
    {.name = "--scale",
     .value = "N",
     .what = "a whole number",
     .help = "open the window at 320x240 times N, not fullscreen",
     .setting = "window size",
     .apply = setScale},
    {.name = "--scaling",
     .value = "WAY",
     .what = "a way of scaling",
     .help = "how the picture fills the window: sharp (every pixel the same\n"
             "size, only the edges between pixels blended; the default),\n"
             "nearest (no blending, pixels one row or column apart in size),\n"
             "integer (whole multiples only, black bars around), crt (the\n"
             "monitor's look: sharp's pixels drawn as 400 scanlines, lightly\n"
             "blended along the row, as bright as sharp)",
     .choices = scalingChoices,
     .apply = setScaling},
};

}  // namespace

std::optional<std::array<int, 2>> parseVideoSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto side = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    int value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value < kMinVideoSide || value > kMaxVideoSide || value % 2 != 0) return std::nullopt;
    return value;
  };
  const auto width = side(text.substr(0, x)), height = side(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return std::array<int, 2>{*width, *height};
}

std::span<const OptionEntry> recorderOptions() {
  static const std::vector<OptionEntry> options = [] {
    std::vector<OptionEntry> list;
    for (const RecorderEntry& recorder : recorderTable()) {
      const std::string_view value = recorder.value;
      list.push_back({.name = recorder.option,
                      .value = value,
                      .what = value == "DIR" ? "a folder" : "a file",
                      .help = recorder.help,
                      .apply = setRecording});
      if (std::string_view(recorder.option) == "--video") list.push_back(kVideoSize);
    }
    return list;
  }();
  return options;
}

std::span<const OptionEntry> windowOptions() { return kWindowOptions; }

}  // namespace pc
