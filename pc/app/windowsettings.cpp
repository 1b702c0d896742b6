#include "app/windowsettings.h"

#include <charconv>
#include <system_error>
#include <vector>

namespace pc {

namespace {

std::optional<int> parseNumber(std::string_view text, int low, int high) {
  int value = 0;
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

std::optional<WindowSize> parseWindowSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = parseNumber(text.substr(0, x), kMinWindowWidth, kMaxWindowSide);
  const auto height = parseNumber(text.substr(x + 1), kMinWindowHeight, kMaxWindowSide);
  if (!width || !height) return std::nullopt;
  return WindowSize{*width, *height};
}

std::optional<int> parseScale(std::string_view text) { return parseNumber(text, 1, kMaxScale); }

std::optional<bool> parseYesNo(std::string_view text) {
  for (const std::string_view yes : {"yes", "true", "on", "1"})
    if (text == yes) return true;
  for (const std::string_view no : {"no", "false", "off", "0"})
    if (text == no) return false;
  return std::nullopt;
}

Settings combine(const Settings& under, const Settings& over) {
  Settings out = under;
  if (over.window || over.scale) {
    out.window = over.window;
    out.scale = over.scale;
    out.fullscreen.reset();
  }
  if (over.fullscreen) out.fullscreen = over.fullscreen;
  if (over.scaling) out.scaling = over.scaling;
  return out;
}

std::optional<WindowSize> windowSize(const Settings& settings) {
  if (settings.window) return settings.window;
  if (settings.scale) return WindowSize{320 * *settings.scale, 240 * *settings.scale};
  return std::nullopt;
}

std::string whichWindowWins(const Settings& options) {
  const auto size = windowSize(options);
  if (!options.fullscreen.value_or(false) || !size) return "";
  return std::string("--fullscreen wins over ") + (options.window ? "--window" : "--scale") +
         ": the window opens fullscreen, and at " + std::to_string(size->width) + "x" + std::to_string(size->height) +
         " when fullscreen is left";
}

std::string unusedWindowOptions(const Settings& options, std::string_view backend) {
  std::vector<std::string_view> given;
  if (options.fullscreen) given.push_back("--fullscreen");
  if (options.window) given.push_back("--window");
  if (options.scale) given.push_back("--scale");
  if (options.scaling) given.push_back("--scaling");
  if (given.empty()) return "";
  std::string names;
  for (std::size_t i = 0; i < given.size(); ++i)
    names += std::string(i == 0 ? "" : i + 1 == given.size() ? " and " : ", ") + std::string(given[i]);
  return names + (given.size() == 1 ? " does" : " do") + " nothing with the " + std::string(backend) +
         " backend: it opens no window";
}

}  // namespace pc
