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

namespace pc::window {

// Called with what happened, one line; must not return.
using DisplayLost = void (*)(const char* what);

// Installs the handlers in the libX11 that SDL's x11 driver loaded, and makes writes to a closed
// connection fail with EPIPE rather than kill the process with SIGPIPE. Call after SDL_Init;
// does nothing (and returns false) when the driver is not x11.
bool watchX11Display(DisplayLost onLost);

}  // namespace pc::window
