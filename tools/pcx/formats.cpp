#include "tools/pcx/formats.h"

#include <cstring>

namespace pcxtool {

namespace {

bool startsWith(std::span<const std::uint8_t> file, std::size_t at, const char* bytes, std::size_t n) {
  return file.size() >= at + n && std::memcmp(file.data() + at, bytes, n) == 0;
}

// JPEG markers.
constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

bool restart(std::uint8_t code) { return code >= 0xD0 && code <= 0xD7; }
// Markers without a length after them: restarts, TEM, and SOI.
bool standalone(std::uint8_t code) { return restart(code) || code == 0x01 || code == 0xD8; }

// Where the coded data of a scan that starts at `at` ends: at the next marker, which is neither
// a stuffed zero nor a restart.
std::size_t endOfScanData(std::span<const std::uint8_t> file, std::size_t at) {
  while (at < file.size()) {
    const void* next = std::memchr(file.data() + at, kMarker, file.size() - at);
    if (next == nullptr) return file.size();
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - file.data());
    if (at + 1 >= file.size()) return file.size();
    const std::uint8_t code = file[at + 1];
    if (code == 0x00 || restart(code)) {
      at += 2;
    } else if (code == kMarker) {
      at += 1;  // a fill byte before a marker
    } else {
      return at;
    }
  }
  return file.size();
}

std::uint32_t littleEndian(std::span<const std::uint8_t> file, std::size_t at, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = value << 8 | file[at + i];
  return value;
}

}  // namespace

Format formatOf(std::span<const std::uint8_t> file) {
  if (startsWith(file, 0, "\x89PNG\r\n\x1A\n", 8)) return Format::png;
  if (startsWith(file, 0, "\xFF\xD8\xFF", 3)) return Format::jpeg;
  if (startsWith(file, 0, "GIF87a", 6) || startsWith(file, 0, "GIF89a", 6)) return Format::gif;
  if (startsWith(file, 0, "RIFF", 4) && startsWith(file, 8, "WEBP", 4)) return Format::webp;
  if (startsWith(file, 0, "II*\0", 4) || startsWith(file, 0, "MM\0*", 4)) return Format::tiff;
  if (startsWith(file, 0, "BM", 2)) return Format::bmp;
  return Format::unknown;
}

const char* formatName(Format format) {
  switch (format) {
    case Format::png: return "PNG";
    case Format::jpeg: return "JPEG";
    case Format::gif: return "GIF";
    case Format::webp: return "WebP";
    case Format::tiff: return "TIFF";
    case Format::bmp: return "BMP";
    case Format::unknown: break;
  }
  return "unknown";
}

std::size_t jpegScans(std::span<const std::uint8_t> file) {
  std::size_t scans = 0, at = 2;  // after the start of image
  while (at + 1 < file.size()) {
    if (file[at] != kMarker || file[at + 1] == kMarker) {  // bytes between segments, fill bytes
      ++at;
      continue;
    }
    const std::uint8_t code = file[at + 1];
    at += 2;
    if (code == kEndOfImage) break;
    if (code == 0x00 || standalone(code)) continue;
    if (at + 2 > file.size()) break;
    const std::size_t length = std::size_t{file[at]} << 8 | file[at + 1];
    if (length < 2) break;
    at += length;
    if (code == kStartOfScan) {
      ++scans;
      at = endOfScanData(file, at);
    }
  }
  return scans;
}

std::optional<BmpSize> bmpSize(std::span<const std::uint8_t> file) {
  constexpr std::size_t kInfoAt = 14;  // after the file header
  if (file.size() < kInfoAt + 4) return std::nullopt;
  const std::uint32_t infoSize = littleEndian(file, kInfoAt, 4);
  if (infoSize == 12 && file.size() >= kInfoAt + 12)  // OS/2's: 16-bit sides
    return BmpSize{littleEndian(file, 18, 2), littleEndian(file, 20, 2)};
  if (infoSize < 40 || file.size() < kInfoAt + 16) return std::nullopt;
  // A negative height: the top row first. Sides are taken as their size either way, for a bound.
  const auto side = [&](std::size_t at) {
    const auto value = static_cast<std::int64_t>(static_cast<std::int32_t>(littleEndian(file, at, 4)));
    return static_cast<std::uint64_t>(value < 0 ? -value : value);
  };
  return BmpSize{side(18), side(22)};
}

}  // namespace pcxtool
