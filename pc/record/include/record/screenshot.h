// What the emulated screen shows at one moment, as a picture, and the PNG writer for it.
//
// In mode 13h the picture is the 320x200 frame with the DAC as its palette, each component made
// 8-bit by dacTo8 (hardware/vga.h), as the window shows it. In text mode it is the RGB picture
// of the text screen, drawn as the window draws it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/picture.h"
#include "error/error.h"

namespace pc {

class Machine;

// The screen of `machine` as it stands: frame memory and DAC in mode 13h (indexed), the
// rendered text screen in mode 03h (RGB).
Picture capturePicture(const Machine& machine);

enum class PngSpeed {
  Small,  // zlib's default effort: screenshots
  Fast,   // least effort: one file a frame
};

// `picture` as the bytes of a PNG file (see writePng). Throws Error.
std::vector<std::uint8_t> encodePng(const PictureView& picture, PngSpeed speed);
// Writes `picture` as a PNG: an 8-bit palette PNG with the whole palette for an indexed
// picture, an 8-bit RGB PNG otherwise. The file takes `file`'s place only when complete (see
// files/output.h). Throws Error naming the file on failure.
void writePng(const PictureView& picture, const std::filesystem::path& file, PngSpeed speed = PngSpeed::Small);

// Saves `picture` as a PNG (see writePng) under the first name of candidate(1), candidate(2),
// ... candidate(9999) that is free, and returns its path. Each name is taken with an exclusive
// create: nothing there is written over or followed, a link included, and two screenshots at
// once cannot take one name. Throws Error.
std::filesystem::path savePicture(const PictureView& picture,
                                  const std::function<std::filesystem::path(int)>& candidate);
// The emulated screen as it stands, saved as savePicture does.
std::filesystem::path saveScreenshot(const Machine& machine,
                                     const std::function<std::filesystem::path(int)>& candidate);

}  // namespace pc
