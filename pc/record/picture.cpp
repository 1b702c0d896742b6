#include "record/picture.h"

#include <cstdio>

#include "display/screen.h"
#include "files/output.h"
#include "hardware/machine.h"
#include "png/pngwrite.h"

namespace pc {

Picture capturePicture(const Machine& machine) {
  Picture picture;
  if (machine.mode() == kModeGraphics) {
    picture.width = 320;
    picture.height = 200;
    const auto frame = machine.frame();
    picture.pixels.assign(frame.begin(), frame.end());
    picture.palette.reserve(256);
    for (const Rgb6& entry : machine.dac().entries()) picture.palette.push_back(toRgb8(entry));
    return picture;
  }
  RgbImage image;
  renderScreen(machine, image);
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels = std::move(image.rgb);
  return picture;
}

std::vector<std::uint8_t> encodePng(const Picture& picture, PngSpeed speed) {
  std::vector<std::array<std::uint8_t, 3>> palette;
  palette.reserve(picture.palette.size());
  for (const Rgb8& c : picture.palette) palette.push_back({c.r, c.g, c.b});
  pngwrite::Image image;
  image.width = picture.width;
  image.height = picture.height;
  image.pixels = picture.pixels;
  image.palette = palette;
  try {
    return pngwrite::encode(image, speed == PngSpeed::Fast ? pngwrite::Effort::Fastest : pngwrite::Effort::Default);
  } catch (const pngwrite::Error& e) {
    throw RecordError(e.what());
  }
}

void writePng(const Picture& picture, const std::filesystem::path& file, PngSpeed speed) {
  std::vector<std::uint8_t> png;
  try {
    png = encodePng(picture, speed);
  } catch (const RecordError& e) {
    throw RecordError("cannot write " + file.string() + ": " + e.what());
  }
  try {
    outfile::writeFile(file, png);
  } catch (const outfile::Error& e) {
    throw RecordError(e.what());
  }
}

std::filesystem::path savePicture(const Picture& picture, const std::function<std::filesystem::path(int)>& candidate) {
  const std::vector<std::uint8_t> png = encodePng(picture, PngSpeed::Small);
  constexpr int kLast = 9999;
  for (int n = 1; n <= kLast; ++n) {
    const std::filesystem::path file = candidate(n);
    try {
      if (outfile::writeInPlace(file, png, outfile::Existing::Keep)) return file;
    } catch (const outfile::Error& e) {
      throw RecordError(e.what());
    }
  }
  throw RecordError("cannot save " + candidate(1).string() + ": it and the next " + std::to_string(kLast - 1) +
                    " names are all taken");
}

std::filesystem::path saveScreenshot(const Machine& machine,
                                     const std::function<std::filesystem::path(int)>& candidate) {
  return savePicture(capturePicture(machine), candidate);
}

}  // namespace pc
