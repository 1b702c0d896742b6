// A lost X display ends the run at once instead of hanging it.
//
// When the connection to the X server breaks (the server ends, or a "force quit" kills the
// client with XKillClient) Xlib calls its I/O error handler, whose default prints a line and
// calls exit(); exit's clean-up then closes SDL on the dead connection, where it may spin
// forever in XIfEvent or crash in XCloseIM. A protocol error (the window destroyed by another
// program, say) goes the same way through Xlib's or SDL's default error handler. The handlers
// installed here call `onLost` instead, which must end the process without touching the display
// (BackendSetup::endNow).
#pragma once

#include <functional>
#include <optional>
#include <string>

struct SDL_Window;
struct _XDisplay;
using Display = struct _XDisplay;

namespace pc::window {

// Called with what happened, one line; must not return.
using DisplayLost = void (*)(const char* what);

// Installs the handlers in the libX11 that SDL's x11 driver loaded, and makes writes to a closed
// connection fail with EPIPE rather than kill the process with SIGPIPE. Call after SDL_Init;
// does nothing (and returns false) when the driver is not x11.
bool watchX11Display(DisplayLost onLost);

// Installs the same handlers before SDL_Init, in libX11 loaded (and kept loaded) for that when
// it is installed. SDL saves the error handler it finds at its start and puts it back as it
// quits, just before it closes the display; without this that would be Xlib's default, which
// calls exit() (from inside the clean-up of exit() itself when the run ends by exit()) for any
// error that closing the display reports.
void armX11Watch(DisplayLost onLost);

// The X connection of a window when SDL's driver is x11: a wait can sleep on its file
// descriptor to the microsecond (SDL's own waits take whole milliseconds), once it has handled
// the events Xlib has already read from it (with the reply to the last frame's sync, say),
// which such a sleep would not see.
class X11Connection {
 public:
  X11Connection() = default;
  explicit X11Connection(SDL_Window* window);
  // The connection's file descriptor, or -1 when the driver is not x11.
  int fd() const { return fd_; }
  // Whether Xlib holds events read from the connection and not yet taken (no I/O; true when it
  // cannot tell).
  bool eventsRead() const;

 private:
  using EventsQueued = int (*)(Display*, int);
  Display* display_ = nullptr;
  EventsQueued eventsQueued_ = nullptr;
  int fd_ = -1;
};

// The window is being closed: from now on a protocol error (a request about a window that is
// going away) is passed over rather than ending the run.
void x11Closing();

// What a protocol error from the X server means for the run, as the installed handler takes it:
// while the program plays, the end of the run with a line saying what happened; once the window
// is closing, nothing.
class ProtocolErrors {
 public:
  void windowClosing() { closing_ = true; }
  // The line the run ends with for the error `errorCode` on the request `requestCode`, or nothing
  // when the error is passed over. `errorText` gives the server's name for the error (empty when
  // it has none); it is asked only for a line, never while the display closes.
  std::optional<std::string> endingLine(int errorCode, int requestCode,
                                        const std::function<std::string()>& errorText) const;

 private:
  bool closing_ = false;
};

// Gives `window`'s X window the place and size SDL has for it (x, y, width, height), when it has
// another and no window manager runs. SDL asks a window manager for fullscreen and takes the
// screen's size as the window's whether or not anyone carries it out: on a bare X server the
// window would keep its size while the picture is drawn for the whole screen, only its top left
// part showing. Returns whether the window was changed; false on other drivers.
bool fitX11Window(SDL_Window* window, int x, int y, int width, int height);

}  // namespace pc::window
