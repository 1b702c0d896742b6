#include "window/x11watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pc::window {

namespace {

DisplayLost lost = nullptr;
ProtocolErrors protocolErrors;
using GetErrorText = int (*)(Display*, int, char*, int);
GetErrorText getErrorText = nullptr;

void end(const char* what) {
  lost(what);
  _exit(2);  // onLost returned after all
}

int onIoError(Display*) {
  end("the connection to the X server was lost");
  return 0;
}

int onProtocolError(Display* display, XErrorEvent* event) {
  const auto line = protocolErrors.endingLine(event->error_code, event->request_code, [&] {
    char text[128] = "";
    if (getErrorText) getErrorText(display, event->error_code, text, sizeof text);
    return std::string(text);
  });
  if (line) end(line->c_str());
  return 0;
}

using SetIoHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetHandler = XErrorHandler (*)(XErrorHandler);

}  // namespace

std::optional<std::string> ProtocolErrors::endingLine(int errorCode, int requestCode,
                                                      const std::function<std::string()>& errorText) const {
  if (closing_) return std::nullopt;
  const std::string text = errorText();
  // The program has one window and draws on nothing else: a window or drawable unknown to the
  // server is that window, destroyed by someone else (xdotool windowclose, say).
  const bool destroyed = errorCode == BadWindow || errorCode == BadDrawable;
  return std::string(destroyed ? "the window was destroyed by another program"
                               : "the X server refused a request to the window") +
         " (" + (text.empty() ? "error" : text) + ", request " + std::to_string(requestCode) + ")";
}

void armX11Watch(DisplayLost onLost) {
  // Kept loaded for the whole process: the handlers stay in place however often SDL loads and
  // unloads it.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY);
  if (!x11) return;
  const auto setIoHandler = reinterpret_cast<SetIoHandler>(dlsym(x11, "XSetIOErrorHandler"));
  const auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
  getErrorText = reinterpret_cast<GetErrorText>(dlsym(x11, "XGetErrorText"));
  if (!setIoHandler || !setHandler) return;
  lost = onLost;
  protocolErrors = {};
  setIoHandler(onIoError);
  setHandler(onProtocolError);
}

void x11Closing() { protocolErrors.windowClosing(); }

X11Connection::X11Connection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return;
  display_ = info.info.x11.display;
  fd_ = ConnectionNumber(display_);
  // The library SDL loaded (or was linked with): never load another copy.
  if (void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
    eventsQueued_ = reinterpret_cast<EventsQueued>(dlsym(x11, "XEventsQueued"));
    dlclose(x11);  // SDL keeps it loaded
  }
}

bool X11Connection::eventsRead() const {
  if (!display_) return false;
  return !eventsQueued_ || eventsQueued_(display_, QueuedAlready) > 0;
}

bool watchX11Display(DisplayLost onLost) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string(driver) != "x11") return false;
  // The library SDL loaded (or was linked with): never load another copy.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return false;
  const auto setIoHandler = reinterpret_cast<SetIoHandler>(dlsym(x11, "XSetIOErrorHandler"));
  const auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
  getErrorText = reinterpret_cast<GetErrorText>(dlsym(x11, "XGetErrorText"));
  dlclose(x11);  // SDL keeps it loaded
  if (!setIoHandler || !setHandler) return false;
  lost = onLost;
  std::signal(SIGPIPE, SIG_IGN);
  setIoHandler(onIoError);
  setHandler(onProtocolError);
  return true;
}

namespace {

// The window manager, when one runs that keeps the desktop's conventions (EWMH): its check
// window named on the root window. Without one nobody carries out a request for fullscreen.
bool windowManagerRuns(Display* display, Window root, void* x11) {
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  const auto internAtom = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
  const auto getProperty = reinterpret_cast<GetProperty>(dlsym(x11, "XGetWindowProperty"));
  const auto release = reinterpret_cast<Free>(dlsym(x11, "XFree"));
  if (!internAtom || !getProperty || !release) return true;  // leave it to SDL
  const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found =
      getProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
      type == XA_WINDOW && items == 1;
  if (data) release(data);
  return found;
}

}  // namespace

bool fitX11Window(SDL_Window* window, int x, int y, int width, int height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return false;
  using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);
  using MoveResize = int (*)(Display*, Window, int, int, unsigned, unsigned);
  using Sync = int (*)(Display*, Bool);
  const auto getAttributes = reinterpret_cast<GetAttributes>(dlsym(x11, "XGetWindowAttributes"));
  const auto moveResize = reinterpret_cast<MoveResize>(dlsym(x11, "XMoveResizeWindow"));
  const auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  XWindowAttributes attributes{};
  bool moved = false;
  if (getAttributes && moveResize && sync && getAttributes(display, xwindow, &attributes) &&
      !windowManagerRuns(display, attributes.root, x11) &&
      (attributes.x != x || attributes.y != y || attributes.width != width || attributes.height != height)) {
    // No window manager: the server takes the request as it is, and SDL hears of it as of any
    // other change (the exposure redraws the window).
    moveResize(display, xwindow, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    sync(display, False);
    moved = true;
  }
  dlclose(x11);  // SDL keeps it loaded
  return moved;
}

}  // namespace pc::window
