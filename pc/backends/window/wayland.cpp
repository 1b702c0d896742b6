#include "window/wayland.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pc::window {

namespace {

void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

bool quietLog = false;

void writeLog(const char* format, va_list arguments) {
  if (!quietLog) std::vfprintf(stderr, format, arguments);  // as libwayland's own handler
}

}  // namespace

QuietWaylandLog::QuietWaylandLog() {
  wl_log_set_handler_client(writeLog);
  quietLog = true;
}

QuietWaylandLog::~QuietWaylandLog() { quietLog = false; }

WaylandSeat probeWaylandSeat() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return WaylandSeat::NoCompositor;
  bool seat = false;
  static const wl_registry_listener listener{onGlobal, onGlobalRemoved};
  wl_registry* registry = wl_display_get_registry(display);
  const bool answered = registry && wl_registry_add_listener(registry, &listener, &seat) == 0 &&
                        wl_display_roundtrip(display) >= 0;
  if (registry) wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return WaylandSeat::NoCompositor;
  return seat ? WaylandSeat::Seat : WaylandSeat::NoSeat;
}

bool waylandConnectionLost(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
  return info.info.wl.display && wl_display_get_error(info.info.wl.display) != 0;
}

}  // namespace pc::window
