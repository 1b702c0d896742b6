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

std::filesystem::path saveScreenshot(const Machine& machine, const std::filesystem::path& dir,
                                     const std::string& prefix) {
  const std::vector<std::uint8_t> png = encodePng(capturePicture(machine), PngSpeed::Small);
  for (int n = 1; n <= 9999; ++n) {
    char number[24];
    std::snprintf(number, sizeof number, "-%04d.png", n);
    const std::filesystem::path file = dir / (prefix + number);
    try {
      if (outfile::writeInPlace(file, png, outfile::Existing::Keep)) return file;
    } catch (const outfile::Error& e) {
      throw RecordError(e.what());
    }
  }
  throw RecordError("cannot save in " + dir.string() + ": " + prefix + "-0001.png to " + prefix +
                    "-9999.png are all taken");
}

}  // namespace pc
