#include "window/x11frame.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "error/release.h"

namespace pc::window {

namespace {

// What is used of libX11 and libXext.
struct Calls {
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  char* (*displayString)(Display*) = nullptr;
  Status (*getAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  GC (*createGC)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
  int (*freeGC)(Display*, GC) = nullptr;
  int (*flush)(Display*) = nullptr;
  int (*sync)(Display*, Bool) = nullptr;
  int (*pending)(Display*) = nullptr;
  int (*nextEvent)(Display*, XEvent*) = nullptr;
  XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
  Bool (*query)(Display*) = nullptr;
  int (*eventBase)(Display*) = nullptr;
  XImage* (*createImage)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned, unsigned) = nullptr;
  Bool (*attach)(Display*, XShmSegmentInfo*) = nullptr;
  Bool (*detach)(Display*, XShmSegmentInfo*) = nullptr;
  Bool (*put)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool) = nullptr;
};

template <class F>
bool find(void* library, const char* name, F& call) {
  call = reinterpret_cast<F>(dlsym(library, name));
  return call != nullptr;
}

// From the libraries SDL's x11 driver loaded (libXext for its own framebuffer), never other
// copies; they stay loaded while SDL runs.
bool loadCalls(Calls& c) {
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* xext = dlopen("libXext.so.6", RTLD_LAZY | RTLD_NOLOAD);
  const bool all =
      x11 && xext && find(x11, "XOpenDisplay", c.openDisplay) && find(x11, "XCloseDisplay", c.closeDisplay) &&
      find(x11, "XDisplayString", c.displayString) && find(x11, "XGetWindowAttributes", c.getAttributes) &&
      find(x11, "XCreateGC", c.createGC) && find(x11, "XFreeGC", c.freeGC) && find(x11, "XFlush", c.flush) &&
      find(x11, "XSync", c.sync) && find(x11, "XPending", c.pending) && find(x11, "XNextEvent", c.nextEvent) &&
      find(x11, "XSetErrorHandler", c.setErrorHandler) && find(xext, "XShmQueryExtension", c.query) &&
      find(xext, "XShmGetEventBase", c.eventBase) && find(xext, "XShmCreateImage", c.createImage) &&
      find(xext, "XShmAttach", c.attach) && find(xext, "XShmDetach", c.detach) && find(xext, "XShmPutImage", c.put);
  if (x11) dlclose(x11);
  if (xext) dlclose(xext);
  return all;
}

// A display on this machine: one over the network cannot see our memory (its server may still
// name the extension).
bool localDisplay(std::string_view name) { return name.starts_with(':') || name.starts_with("unix:"); }

// While the server answers an attach: its refusal noted, any other error passed on to the
// handler in place (x11watch.h).
struct Attaching {
  Display* display = nullptr;
  unsigned long serial = 0;
  bool refused = false;
  XErrorHandler before = nullptr;
} attaching;

int onAttachError(Display* display, XErrorEvent* event) {
  if (display == attaching.display && event->serial == attaching.serial) {
    attaching.refused = true;
    return 0;
  }
  return attaching.before ? attaching.before(display, event) : 0;
}

}  // namespace

struct X11SharedFrame::Connection {
  Calls calls;
  Display* display = nullptr;  // ours, not SDL's
  Window window = 0;
  Visual* visual = nullptr;
  unsigned depth = 0;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  GC gc = nullptr;
  int completionType = 0;
  // The buffer.
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  std::unique_ptr<SDL_Surface, Release<SDL_FreeSurface>> surface;
  bool read = true;    // the server is done with the last put from it
  bool fresh = false;  // attached and not yet given to draw in

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();
  bool describe(Window shown);
  bool attach(int width, int height);
  bool share(std::size_t bytes);
  void release();
  void takeEvents();
  void awaitRead();
};

X11SharedFrame::Connection::~Connection() {
  if (!display) return;
  release();
  if (gc) calls.freeGC(display, gc);
  calls.closeDisplay(display);
}

// The window's visual and depth as our connection sees them, and whether their pixels suit.
bool X11SharedFrame::Connection::describe(Window shown) {
  window = shown;
  XWindowAttributes attributes{};
  if (!calls.query(display) || !calls.getAttributes(display, window, &attributes) || !attributes.visual) return false;
  visual = attributes.visual;
  depth = static_cast<unsigned>(attributes.depth);
  format =
      SDL_MasksToPixelFormatEnum(32, static_cast<Uint32>(visual->red_mask), static_cast<Uint32>(visual->green_mask),
                                 static_cast<Uint32>(visual->blue_mask), 0);
  completionType = calls.eventBase(display) + ShmCompletion;
  gc = calls.createGC(display, window, 0, nullptr);
  return format != SDL_PIXELFORMAT_UNKNOWN && gc;
}

bool X11SharedFrame::Connection::attach(int width, int height) {
  release();
  image = calls.createImage(display, visual, depth, ZPixmap, nullptr, &segment, static_cast<unsigned>(width),
                            static_cast<unsigned>(height));
  if (!image) return false;
  const int native = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
  if (image->bits_per_pixel != 32 || image->byte_order != native) return false;
  if (!share(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height))) return false;
  surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(segment.shmaddr, width, height, 32, image->bytes_per_line, format));
  fresh = true;
  return surface != nullptr;
}

// A segment of `bytes` for the image, attached by the server as well.
bool X11SharedFrame::Connection::share(std::size_t bytes) {
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment.shmid < 0) return false;
  void* memory = shmat(segment.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(segment.shmid, IPC_RMID, nullptr);
    return false;
  }
  segment.shmaddr = image->data = static_cast<char*>(memory);
  segment.readOnly = True;
  // The server may refuse it (another user's server, one in another container): ask and wait.
  attaching = {display, NextRequest(display), false, calls.setErrorHandler(onAttachError)};
  const bool sent = calls.attach(display, &segment);
  calls.sync(display, False);
  calls.setErrorHandler(attaching.before);
  const bool taken = sent && !attaching.refused;
  attaching = {};
  // Gone once both sides let go of it, however the run ends.
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (taken) return true;
  segment.shmseg = 0;  // nothing to detach
  return false;
}

void X11SharedFrame::Connection::release() {
  surface.reset();
  // The server carries out the puts before a detach that follows them.
  if (segment.shmseg) calls.detach(display, &segment);
  if (image) {
    image->data = nullptr;  // ours, not Xlib's to free
    XDestroyImage(image);
    image = nullptr;
  }
  if (segment.shmaddr) shmdt(segment.shmaddr);
  segment = {};
  read = true;
}

// Takes what the connection holds without waiting: completions, and the events every client
// gets (MappingNotify).
void X11SharedFrame::Connection::takeEvents() {
  XEvent event;
  while (calls.pending(display) > 0) {
    calls.nextEvent(display, &event);
    if (event.type == completionType && reinterpret_cast<const XShmCompletionEvent&>(event).shmseg == segment.shmseg)
      read = true;
  }
}

void X11SharedFrame::Connection::awaitRead() {
  takeEvents();
  if (read) return;
  // Not yet: once the server has answered a request sent after the put, it is done with it (a
  // put that failed sends no completion, and its error went to the handler).
  calls.sync(display, False);
  takeEvents();
  read = true;
}

std::unique_ptr<X11SharedFrame> X11SharedFrame::open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return nullptr;
  auto x = std::make_unique<Connection>();
  if (!loadCalls(x->calls)) return nullptr;
  const char* name = x->calls.displayString(info.info.x11.display);
  if (!name || !localDisplay(name)) return nullptr;
  x->display = x->calls.openDisplay(name);
  if (!x->display || !x->describe(info.info.x11.window)) return nullptr;
  // A first buffer tells whether the server takes our memory.
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  if (width <= 0 || height <= 0 || !x->attach(width, height)) return nullptr;
  return std::unique_ptr<X11SharedFrame>(new X11SharedFrame(std::move(x)));
}

X11SharedFrame::X11SharedFrame(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {}

X11SharedFrame::~X11SharedFrame() = default;

SDL_Surface* X11SharedFrame::frame(int width, int height, bool& fresh) {
  if ((!x_->surface || x_->surface->w != width || x_->surface->h != height) && !x_->attach(width, height))
    return nullptr;
  x_->awaitRead();
  fresh = std::exchange(x_->fresh, false);
  return x_->surface.get();
}

void X11SharedFrame::show(const SDL_Rect& changed) {
  if (!x_->surface || changed.w <= 0 || changed.h <= 0) return;
  x_->calls.put(x_->display, x_->window, x_->gc, x_->image, changed.x, changed.y, changed.x, changed.y,
                static_cast<unsigned>(changed.w), static_cast<unsigned>(changed.h), True);
  x_->calls.flush(x_->display);
  x_->read = false;
}

}  // namespace pc::window
