// The window's framebuffer on a local X server: shared memory (MIT-SHM) put on the window over
// an X connection of its own, without waiting for the server.
//
// SDL's framebuffer on the x11 driver puts each frame and then waits for the server's answer
// (XSync): the main thread blocks a second time a frame, besides its sleep to the next deadline.
// Here a frame is put with a completion event asked for and the call returns at once. The
// completion comes on this connection, not on SDL's, which the backend sleeps on for events
// (x11watch.h): it waits in the socket, unseen, until the next frame is drawn, by when the server
// has long read the buffer; only a server that has not yet done so is waited for then. One
// buffer holds the frame on show, so each frame draws only the rows that changed into it, as in
// SDL's framebuffer.
//
// Only on the x11 driver with a local display whose server has MIT-SHM and takes our segment, at
// 32 bits a pixel in the machine's byte order; elsewhere (a remote display, Wayland, a server
// without the extension) open() gives nothing and the canvas keeps SDL's framebuffer.
// Protocol errors on the connection go to the handlers x11watch.h installs, as on SDL's.
#pragma once

#include <SDL.h>

#include <memory>

namespace pc::window {

class X11SharedFrame {
 public:
  // Nothing when the window cannot be shown this way.
  static std::unique_ptr<X11SharedFrame> open(SDL_Window* window);
  ~X11SharedFrame();
  X11SharedFrame(const X11SharedFrame&) = delete;
  X11SharedFrame& operator=(const X11SharedFrame&) = delete;

  // The buffer to draw the next frame in, `width` x `height` pixels, the server done reading it.
  // It holds the frame last shown unless `fresh` (the size changed: a new buffer, to be drawn
  // whole). nullptr when the server takes no buffer of that size.
  SDL_Surface* frame(int width, int height, bool& fresh);
  // Puts `changed` of the buffer on the window, and returns without waiting.
  void show(const SDL_Rect& changed);

  struct Connection;  // the X connection, its calls and the buffer's segment

 private:
  explicit X11SharedFrame(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> x_;
};

}  // namespace pc::window
