#include "window/x11watch.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pc::window {

namespace {

DisplayLost lost = nullptr;
bool closing = false;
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
  if (closing) return 0;
  char text[128] = "";
  if (getErrorText) getErrorText(display, event->error_code, text, sizeof text);
  char what[256];
  std::snprintf(what, sizeof what, "the X server refused a request to the window (%s, request %d)",
                text[0] ? text : "error", static_cast<int>(event->request_code));
  end(what);
  return 0;
}

using SetIoHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetHandler = XErrorHandler (*)(XErrorHandler);

}  // namespace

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
  closing = false;
  setIoHandler(onIoError);
  setHandler(onProtocolError);
}

void x11Closing() { closing = true; }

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

}  // namespace pc::window
