// PCX pictures of 256 colours, as the tool reads and writes them (ZSoft PCX version 5).
//
//   bytes 0-127   header: manufacturer 10, version 5, encoding 1 (run-length), 8 bits a pixel,
//                 window xmin, ymin, xmax, ymax (16-bit little-endian), 1 colour plane, bytes
//                 per line (even, at least the width)
//   then          the pixels, line by line from the top, each line `bytes per line` long, run-
//                 length coded: a byte with its two top bits set (C0h-FFh) is a count of 0 to
//                 63 for the byte after it, any other byte is one pixel
//   last 769      the marker 0Ch and 256 palette entries of red, green, blue, 8 bits each
//
// The writer codes every line on its own (runs never cross lines) and writes a pixel of C0h or
// above as a run of one, as every reader expects. The reader takes runs that cross lines too.
//
// The game reads a stricter kind (see h/pcx.h): 320x200, 320 bytes a line, and the byte C0h
// itself as a pixel rather than an empty run. Pictures this tool writes at 320x200 are of that
// kind; the reader warns of files the game would show differently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "error/error.h"

namespace pcxtool {

// A bad input or a failed write: a message for the user, one line.
using pc::Error;

inline constexpr int kGameWidth = 320;
inline constexpr int kGameHeight = 200;
// The largest picture the tool takes, in pixels (the area of 4096x4096, in any shape: 5000x3000
// is taken), so that no input can make it ask for unbounded memory. PCX itself stops at 65,536
// a side.
inline constexpr std::size_t kMostPixels = std::size_t{1} << 24;
// The widest picture a PCX file holds: its lines are of an even number of bytes below 65,536.
inline constexpr int kLongestPcxLine = 65534;
// The largest input file the tool reads.
inline constexpr std::uintmax_t kLargestFile = std::uintmax_t{256} << 20;

using Rgb = std::array<std::uint8_t, 3>;

// A picture of palette indices, row by row from the top, and its 256-entry palette.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width x height
  std::array<Rgb, 256> palette{};
};

// The bytes of the PCX file of `picture`. Throws Error for a size PCX cannot hold.
std::vector<std::uint8_t> encodePcx(const Picture& picture);

// The picture in a PCX file's bytes. Throws Error, naming `source`, for a file that is not a
// 256-colour PCX or is cut short. Adds to `warnings` what the game would read differently.
Picture decodePcx(std::span<const std::uint8_t> file, const std::string& source,
                  std::vector<std::string>* warnings = nullptr);

// Throws Error when a picture of width x height has more than `most` pixels: "WHAT is WxH,
// larger than ..." (`larger`, by default what the tool takes), with the limit as an area.
void checkArea(const std::string& what, std::size_t width, std::size_t height, std::size_t most,
               const std::string& larger = "larger than the tool takes");

// The whole of a file (at most kLargestFile bytes); throws Error.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

}  // namespace pcxtool
