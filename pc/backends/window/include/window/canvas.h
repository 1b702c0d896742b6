// The window's drawing: its framebuffer surface (no GPU renderer: on the X11 driver SDL's
// native shared-memory framebuffer), from the indexed picture through PictureScaler into the
// picture (display/scaler.h: sharp, nearest, integer or crt), with black bars around it. Only
// the rows that changed are drawn and updated, unless the layout changed (invalidate()).
#pragma once

#include <SDL.h>

#include <memory>

#include "display/picture.h"
#include "error/release.h"
#include "display/scaler.h"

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
  Picture shownPicture(SDL_Window* window, const Picture* image) const;
  // Lets go of SDL's surfaces, before SDL quits.
  void releaseSurfaces() {
    convert_.reset();
    surface_ = nullptr;
  }

 private:
  PictureRect pictureRect(const SDL_Surface& surface, const Picture* image) const;
  // The part drawn, in the surface's pixels.
  PictureRect drawConverted(const Picture& image, SDL_Surface& surface, const PictureRect& rect, bool full);

  Scaling scaling_ = Scaling::Sharp;
  PictureScaler scaler_;
  SDL_Surface* surface_ = nullptr;
  // A 32-bit picture for a framebuffer of another depth.
  std::unique_ptr<SDL_Surface, pc::Release<SDL_FreeSurface>> convert_;
  PictureRect rect_{};
  bool layoutDirty_ = true;
};

}  // namespace pc::window
