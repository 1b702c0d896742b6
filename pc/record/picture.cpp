#include "record/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "display/screen.h"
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

void writeFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& file) {
  try {
    pngwrite::writeFile(bytes, file);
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
  writeFile(png, file);
}

void saveScreenshot(const Machine& machine, const std::filesystem::path& file) {
  writePng(capturePicture(machine), file, PngSpeed::Small);
}

}  // namespace pc
