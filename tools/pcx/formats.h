// The picture formats the tool reads, told from a file's first bytes, and what their headers
// say without decoding the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pcxtool {

enum class Format { png, jpeg, gif, webp, tiff, bmp, unknown };

// The format by the file's first bytes: the readers are chosen by name, so that only these
// formats' are ever reached.
Format formatOf(std::span<const std::uint8_t> file);

// The format's usual name ("PNG", "JPEG", ...).
const char* formatName(Format format);

// The scans of a JPEG file (its SOS markers, up to its end of image), counted from the markers
// without decoding: the bytes of each scan's coded data are passed over to the next marker.
// A reader of a JPEG of many scans goes over all the picture's blocks once for each of them.
std::size_t jpegScans(std::span<const std::uint8_t> file);

// The size a BMP file's header gives (its height as a count of rows, whichever way they run),
// or nothing for a header too short or of an unknown kind.
struct BmpSize {
  std::uint64_t width = 0, height = 0;
};
std::optional<BmpSize> bmpSize(std::span<const std::uint8_t> file);

}  // namespace pcxtool
