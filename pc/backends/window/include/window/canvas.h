// The window's drawing: a framebuffer (no GPU renderer: on a local X server shared memory of
// its own, x11frame.h; elsewhere SDL's window surface), from the indexed picture through
// PictureScaler into the picture (display/scaler.h: sharp, nearest, integer or crt), with black
// bars around it. Only the rows that changed are drawn and updated, unless the layout changed
// (invalidate()).
#pragma once

#include <SDL.h>

#include <memory>

#include "display/picture.h"
#include "error/release.h"
#include "display/scaler.h"
#include "window/x11frame.h"

namespace pc::window {

class WindowCanvas {
 public:
  Scaling scaling() const { return scaling_; }
  void setScaling(Scaling scaling);
  // The whole window must be drawn anew at the next draw() (bars included).
  void invalidate() { layoutDirty_ = true; }
  // Draws `image` (nullptr before the first: black) into `window`'s surface; returns whether
  // a frame went to the screen. Nothing when the window has no surface (minimised, say).
  bool draw(SDL_Window* window, const Picture* image);
  // The framebuffer as last drawn (not owned; nullptr before the first draw) and where the
  // picture was drawn in it.
  const SDL_Surface* surface() const { return surface_; }
  const PictureRect& rect() const { return rect_; }
  // `image` as `window` shows it: scaled to its place in the window, bars left out (empty when
  // there is none).
  Picture shownPicture(SDL_Window* window, const Picture* image);
  // Lets go of the framebuffer and SDL's surfaces, before the window closes.
  void releaseSurfaces() {
    shared_.reset();
    convert_.reset();
    surface_ = nullptr;
  }

 private:
  PictureRect pictureRect(const SDL_Surface& surface, const Picture* image) const;
  PictureRect pictureRect(int width, int height, const Picture* image) const;
  void chooseFramebuffer(SDL_Window* window);
  // The framebuffer's size in pixels; false when the window has none.
  bool framebufferSize(SDL_Window* window, int& width, int& height);
  // The framebuffer to draw the next frame in; `fresh` when it does not hold the last frame.
  SDL_Surface* framebuffer(SDL_Window* window, bool& fresh);
  // Shows the frame drawn: all of it when `full`, else `band`.
  void present(SDL_Window* window, bool full, const PictureRect& band);
  // The part drawn, in the surface's pixels.
  PictureRect drawConverted(const Picture& image, SDL_Surface& surface, const PictureRect& rect, bool full);

  Scaling scaling_ = Scaling::Sharp;
  PictureScaler scaler_;
  SDL_Surface* surface_ = nullptr;
  // A 32-bit picture for a framebuffer of another depth.
  std::unique_ptr<SDL_Surface, pc::Release<SDL_FreeSurface>> convert_;
  PictureRect rect_{};
  bool layoutDirty_ = true;
  std::unique_ptr<X11SharedFrame> shared_;  // nothing on SDL's framebuffer
  bool chosen_ = false;
};

}  // namespace pc::window
