// The Wayland compositor, asked before SDL starts and after it has gone.
//
// SDL's Wayland driver (SDL 2.26) crashes inside SDL_Init on a compositor that offers no seat
// (no keyboard, pointer or touch: a headless compositor, say): the window backend asks the
// compositor for its globals first and, without a seat, does not let SDL try it.
#pragma once

struct SDL_Window;

namespace pc::window {

enum class WaylandSeat {
  NoCompositor,  // none answers where the environment points (WAYLAND_DISPLAY, else wayland-0)
  NoSeat,        // one answers and offers no wl_seat
  Seat,          // one answers with a seat
};

// Connects to the compositor the environment names, lists its globals and disconnects.
WaylandSeat probeWaylandSeat();

// While it lives, libwayland's own lines to standard error are held back: where no compositor
// can be looked for it says "XDG_RUNTIME_DIR is invalid or not set in the environment" each
// time one is asked for, before the window says why in a line of its own. Others go to standard
// error as libwayland writes them.
class QuietWaylandLog {
 public:
  QuietWaylandLog();
  ~QuietWaylandLog();
  QuietWaylandLog(const QuietWaylandLog&) = delete;
  QuietWaylandLog& operator=(const QuietWaylandLog&) = delete;
};

// Whether `window` is on SDL's Wayland driver and its connection to the compositor has failed
// (the compositor ended or closed it): SDL then only says "quit".
bool waylandConnectionLost(SDL_Window* window);

}  // namespace pc::window
