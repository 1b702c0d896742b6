/*
 * Draws the emulated picture into a window's pixels and puts up only the rows that changed. A draw
 * gets a framebuffer, works out the picture's place, blackens what lies around it when the layout
 * is new, lets the scaler draw, and presents the resulting band. The framebuffer is shared memory
 * or SDL's window surface, settled by the first call that needs its size. The surface, place and
 * dirty flag of the last drawing are kept, so that the next one can tell whether it must be whole.
 */
#include "window/canvas.h"

#include <vector>

namespace pc::window {

void WindowCanvas::setScaling(Scaling scaling) {
  scaling_ = scaling;
  scaler_.setScaling(scaling);
  // The picture's place can be the same in both ways of scaling, and then the comparison in draw
  // would not see the change.
  layoutDirty_ = true;
}

PictureRect WindowCanvas::pictureRect(const SDL_Surface& surface, const Picture* image) const {
  return pictureRect(surface.w, surface.h, image);
}

PictureRect WindowCanvas::pictureRect(int width, int height, const Picture* image) const {
  if (!image) return fitPicture(width, height);
  return placePicture(scaling_, image->width, image->height, width, height);
}

// On a local X server the frames go through the canvas's own shared memory (x11frame.h), else
// through SDL's framebuffer, which is not made before this is tried.
void WindowCanvas::chooseFramebuffer(SDL_Window* window) {
  if (chosen_) return;
  // Set before the attempt, so that an empty result is not tried again at each frame.
  chosen_ = true;
  shared_ = X11SharedFrame::open(window);
}

bool WindowCanvas::framebufferSize(SDL_Window* window, int& width, int& height) {
  chooseFramebuffer(window);
  width = height = 0;
  if (shared_) {
    // Asking SDL for its surface would make SDL's framebuffer, so with shared memory in use the
    // size comes from the window itself.
    SDL_GetWindowSizeInPixels(window, &width, &height);
  } else if (const SDL_Surface* surface = SDL_GetWindowSurface(window)) {
    width = surface->w;
    height = surface->h;
  }
  return width > 0 && height > 0;
}

SDL_Surface* WindowCanvas::framebuffer(SDL_Window* window, bool& fresh) {
  fresh = false;
  int width = 0, height = 0;
  if (!framebufferSize(window, width, height)) return nullptr;
  if (shared_) {
    if (SDL_Surface* surface = shared_->frame(width, height, fresh)) return surface;
    shared_.reset();  // the server took no buffer at the window's new size: SDL's from now on
  }
  return SDL_GetWindowSurface(window);
}

void WindowCanvas::present(SDL_Window* window, bool full, const PictureRect& band) {
  const SDL_Rect changed =
      full ? SDL_Rect{0, 0, surface_->w, surface_->h} : SDL_Rect{band.x, band.y, band.width, band.height};
  if (changed.w <= 0 || changed.h <= 0) return;
  if (shared_) {
    shared_->show(changed);
  } else if (full) {
    SDL_UpdateWindowSurface(window);
  } else {
    SDL_UpdateWindowSurfaceRects(window, &changed, 1);
  }
}

bool WindowCanvas::draw(SDL_Window* window, const Picture* image) {
  bool fresh = false;
  SDL_Surface* surface = window ? framebuffer(window, fresh) : nullptr;
  if (!surface) return false;  // e.g. minimised; drawn again when shown
  const PictureRect rect = pictureRect(*surface, image);
  // A new place for the picture (integer scaling in another mode, say) leaves old pixels outside it.
  const bool full = layoutDirty_ || fresh || surface != surface_ || !(rect == rect_);
  // Stored before present runs, which takes the extent of a full update from surface_.
  surface_ = surface;
  rect_ = rect;
  layoutDirty_ = false;
  const SDL_PixelFormat& f = *surface->format;
  // The scaler draws straight into the surface only when pixels are 4 bytes and each colour starts
  // on a byte boundary. A 16-bit surface, or one with 10 bits a colour (shifts 20, 10 and 0), goes
  // through drawConverted.
  const bool wholeBytes = f.BytesPerPixel == 4 && f.Rshift % 8 == 0 && f.Gshift % 8 == 0 && f.Bshift % 8 == 0;
  if (full) {
    // The bars around the picture; the scaler draws the picture's place whole.
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    SDL_Rect bars[4] = {whole, whole, whole, whole};
    // With no picture, or one that has to be converted, a single bar blackens the whole surface.
    int count = 1;
    if (image && wholeBytes && rect.width > 0 && rect.height > 0) {
      // Above, below, left and right: a picture of 800x600 at x 100 in a 1000x600 surface gives
      // two bars of no height, then two 100 wide, at x 0 and x 900.
      bars[0].h = rect.y;
      bars[1].y = rect.y + rect.height;
      bars[1].h = surface->h - bars[1].y;
      bars[2] = {0, rect.y, rect.x, rect.height};
      bars[3] = {rect.x + rect.width, rect.y, surface->w - rect.x - rect.width, rect.height};
      count = 4;
    }
    SDL_FillRects(surface, bars, count, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  PictureRect band{};
  if (image && wholeBytes) {
    const PixelLayout layout{f.Rshift, f.Gshift, f.Bshift, f.Amask};
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    band = scaler_.draw(*image, layout, static_cast<std::uint8_t*>(surface->pixels), surface->pitch, rect, full);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else if (image) {
    band = drawConverted(*image, *surface, rect, full);
  }
  present(window, full, band);
  // False also when the scaler found no changed row, as nothing was put up then.
  return full || band.height > 0;
}

// Another depth: scale into a 32-bit picture, then let SDL convert the changed rows.
PictureRect WindowCanvas::drawConverted(const Picture& image, SDL_Surface& surface, const PictureRect& rect,
                                        bool full) {
  bool fresh = false;
  if (!convert_ || convert_->w != rect.width || convert_->h != rect.height) {
    convert_.reset(SDL_CreateRGBSurfaceWithFormat(0, rect.width, rect.height, 32, SDL_PIXELFORMAT_XRGB8888));
    // The conversion picture is kept between frames because the scaler redraws only changed rows
    // in it; a new one holds none of them and must be drawn whole.
    fresh = true;
  }
  if (!convert_) return {};
  const PictureRect local = scaler_.draw(image, PixelLayout{16, 8, 0, 0}, static_cast<std::uint8_t*>(convert_->pixels),
                                         convert_->pitch, {0, 0, rect.width, rect.height}, full || fresh);
  if (local.height <= 0) return {};
  SDL_Rect from{0, local.y, rect.width, local.height};
  // The scaler's band counts from the top of the conversion picture: row 40 of a picture placed at
  // y 60 lands on surface row 100.
  SDL_Rect to{rect.x, rect.y + local.y, rect.width, local.height};
  SDL_BlitSurface(convert_.get(), &from, &surface, &to);
  return {rect.x, rect.y + local.y, rect.width, local.height};
}

// Renders the picture anew at its size in the window, without the bars. The result stays empty
// when there is no picture, no window or no room for it.
Picture WindowCanvas::shownPicture(SDL_Window* window, const Picture* image) {
  Picture shown;
  int width = 0, height = 0;
  if (!image || !window || !framebufferSize(window, width, height)) return shown;
  const PictureRect rect = pictureRect(width, height, image);
  if (rect.width <= 0 || rect.height <= 0) return shown;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rect.width) * rect.height);
  // A scaler of its own, so that scaler_ keeps its record of what the window's buffer holds.
  PictureScaler scaler(scaling_);
  scaler.draw(*image, PixelLayout{0, 8, 16, 0}, reinterpret_cast<std::uint8_t*>(pixels.data()), rect.width * 4,
              {0, 0, rect.width, rect.height}, true);
  shown.width = rect.width;
  shown.height = rect.height;
  shown.pixels.resize(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // The layout above puts red in the lowest byte: the word 00563412h gives 12h, 34h, 56h.
    shown.pixels[i * 3] = static_cast<std::uint8_t>(pixels[i]);
    shown.pixels[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    shown.pixels[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i] >> 16);
  }
  return shown;
}

}  // namespace pc::window
