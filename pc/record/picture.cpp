#include "record/picture.h"

#include <cstdio>

#include "display/screen.h"
#include "files/output.h"
#include "hardware/machine.h"
#include "png/pngwrite.h"

namespace pc {

Picture capturePicture(const Machine& machine) {
  Picture picture;
  if (machine.mode() == kModeGraphics)
    renderScreenIndexed(machine, picture);
  else
    renderScreen(machine, picture);
  return picture;
}

std::vector<std::uint8_t> encodePng(const PictureView& picture, PngSpeed speed) {
  try {
    return pngwrite::encode(picture, speed == PngSpeed::Fast ? pngwrite::Effort::Fastest : pngwrite::Effort::Default);
  } catch (const pngwrite::Error& e) {
    throw RecordError(e.what());
  }
}

void writePng(const PictureView& picture, const std::filesystem::path& file, PngSpeed speed) {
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

std::filesystem::path savePicture(const PictureView& picture,
                                  const std::function<std::filesystem::path(int)>& candidate) {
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
