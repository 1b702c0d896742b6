/*
 * Renders the machine's screen by its video mode, encodes it as a PNG, and stores it at a given
 * path or under the first free candidate name. The whole PNG is built in memory before the file
 * output is called, so a failed encoding creates no file. Errors pass through as thrown, except
 * that writePng puts the file's name before an encoding error.
 */
#include "record/screenshot.h"

#include <cstdio>

#include "display/screen.h"
#include "error/quote.h"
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
  return pngwrite::encode(picture, speed == PngSpeed::Fast ? pngwrite::Effort::Fastest : pngwrite::Effort::Default);
}

void writePng(const PictureView& picture, const std::filesystem::path& file, PngSpeed speed) {
  std::vector<std::uint8_t> png;
  try {
    png = encodePng(picture, speed);
  } catch (const Error& e) {
    throw Error("cannot write " + printableName(file.native()) + ": " + e.what());
  }
  // Outside the try, so an error from here does not get the "cannot write" prefix above.
  outfile::writeFile(file, png);
}

std::filesystem::path savePicture(const PictureView& picture,
                                  const std::function<std::filesystem::path(int)>& candidate) {
  const std::vector<std::uint8_t> png = encodePng(picture, PngSpeed::Small);
  constexpr int kLast = 9999;
  for (int n = 1; n <= kLast; ++n) {
    const std::filesystem::path file = candidate(n);
    if (outfile::writeInPlace(file, png, outfile::Existing::Keep)) return file;
  }
  // The message says 9998: candidate(1) and the 9998 after it make up the 9999 names tried.
  throw Error("cannot save " + printableName(candidate(1).native()) + ": it and the next " + std::to_string(kLast - 1) +
                    " names are all taken");
}

std::filesystem::path saveScreenshot(const Machine& machine,
                                     const std::function<std::filesystem::path(int)>& candidate) {
  return savePicture(capturePicture(machine), candidate);
}

}  // namespace pc
