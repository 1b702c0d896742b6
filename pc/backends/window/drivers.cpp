/*
 * Decides which SDL video drivers to try for a window, and words the error when none of them
 * starts. The choice starts from the environment's own list or, without one, from the build's
 * drivers that can reach a display; Wayland is then taken out if the probe finds no seat. The
 * failure message is built from the same environment and the list that was tried. Both functions
 * get the environment as a value, so they read no variables themselves.
 */
#include "window/drivers.h"

#include <algorithm>
#include <cstdlib>

#include "error/error.h"

namespace pc::window {

namespace {

// An unset variable and an empty one come out alike, so the code below tests only for empty.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool has(const std::vector<std::string>& drivers, std::string_view name) {
  return std::find(drivers.begin(), drivers.end(), name) != drivers.end();
}

// The names of a comma-separated list, empty ones left out.
std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    // Without a comma the rest is one name: for "x11" this is 3, and min(4, 3) removes all of it,
    // which ends the loop.
    const std::size_t comma = std::min(list.find(','), list.size());
    if (comma > 0) names.emplace_back(list.substr(0, comma));
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return names;
}

std::string joinList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ",") + name;
  return list;
}

// The drivers that show something to someone, of those the build has.
std::vector<std::string> displayDrivers(const VideoEnvironment& env, const std::vector<std::string>& built) {
  std::vector<std::string> drivers;
  // The build's order is kept; it decides whether Wayland counts as first in chooseVideoDrivers.
  for (const std::string& name : built) {
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    // libwayland complains on standard error when it has nowhere to look for a compositor.
    if (name == "wayland" && env.waylandDisplay.empty() && env.runtimeDir.empty()) continue;
    drivers.push_back(name);
  }
  if (drivers.empty()) throw Error("cannot open a window (SDL has no video driver for a display)");
  return drivers;
}

std::string waylandName(const VideoEnvironment& env) {
  return env.waylandDisplay.empty() ? "wayland-0" : env.waylandDisplay;
}

}  // namespace

VideoEnvironment VideoEnvironment::current() {
  return {variable("SDL_VIDEODRIVER"), variable("WAYLAND_DISPLAY"), variable("XDG_RUNTIME_DIR"), variable("DISPLAY")};
}

VideoDrivers chooseVideoDrivers(const VideoEnvironment& env, const std::vector<std::string>& built,
                                const std::function<WaylandSeat()>& probeSeat) {
  // An explicit SDL_VIDEODRIVER (e.g. "dummy" for tests) is taken as it is: SDL reads it itself.
  VideoDrivers chosen;
  chosen.told = env.videoDriver.empty();
  chosen.tried = chosen.told ? displayDrivers(env, built) : splitList(env.videoDriver);
  const auto wayland = std::find(chosen.tried.begin(), chosen.tried.end(), "wayland");
  // The probe runs only when Wayland is in the list, and any answer but NoSeat leaves the list as
  // it is.
  if (wayland == chosen.tried.end() || probeSeat() != WaylandSeat::NoSeat) return chosen;
  // Worked out before the erase, which makes the iterator invalid.
  const bool waylandFirst = wayland == chosen.tried.begin();
  chosen.tried.erase(wayland);
  // The list now differs from what SDL_VIDEODRIVER says, even where that was set.
  chosen.told = true;
  const std::string why = "the Wayland compositor " + waylandName(env) +
                          " offers no seat (no keyboard or pointer), and SDL's Wayland driver cannot start without one";
  // Only x11 with a DISPLAY counts as a way out: other drivers left in the list do not prevent the
  // error.
  if (!has(chosen.tried, "x11") || env.display.empty()) throw Error("cannot open a window: " + why);
  // With "x11,wayland" the X display came first anyway, so there is nothing to tell.
  if (waylandFirst) chosen.notice = why + ": the window opens on the X display " + env.display;
  return chosen;
}

std::string noVideoDriverStarted(const VideoEnvironment& env, const std::vector<std::string>& tried,
                                 std::string_view sdlError) {
  const std::string said = " (SDL: " + std::string(sdlError) + ")";
  const bool wayland = has(tried, "wayland"), x11 = has(tried, "x11") && !env.display.empty();
  if (wayland && !x11) {
    // libwayland's rule: WAYLAND_DISPLAY as it is when absolute, else in XDG_RUNTIME_DIR.
    const std::string name = waylandName(env);
    const std::string none = "cannot open a window: no Wayland compositor answered";
    // The name is never empty, as waylandName falls back to wayland-0, so its front() can be read;
    // runtimeDir is tested for empty before its own is.
    if (name.front() != '/' && env.runtimeDir.empty())
      return none + ": XDG_RUNTIME_DIR is unset, so there is nowhere to look for " + name + said;
    if (name.front() != '/' && env.runtimeDir.front() != '/')
      return none + ": XDG_RUNTIME_DIR is \"" + env.runtimeDir +
             "\", not an absolute path, so there is nowhere to look for " + name + said;
    // With wayland-0 and /run/user/1000 the message names /run/user/1000/wayland-0.
    return none + " at " + (name.front() == '/' ? name : env.runtimeDir + "/" + name) + said;
  }
  // The displays the environment names for the drivers tried, none of which could reach them.
  std::string named;
  if (wayland && !env.waylandDisplay.empty()) named = "the Wayland display " + env.waylandDisplay;
  // When both were tried this reads, say, "the Wayland display wayland-1 or the X display :0".
  if (x11) named += (named.empty() ? "" : " or ") + std::string("the X display ") + env.display;
  return "cannot open a window: " + (named.empty() ? "no display found" : "cannot reach " + named) + said;
}

std::string VideoDrivers::list() const { return joinList(tried); }

}  // namespace pc::window
