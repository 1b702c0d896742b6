// Where the screen goes in a window and how its pixels map onto the window's: the picture's
// rectangle for each way of scaling, and, for the scaler, each framebuffer pixel's place over the
// source along one direction and the CRT's scanline brightness down the picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pc {

enum class Scaling { Sharp, Nearest, Integer, Crt };

// The lines a VGA monitor draws of either mode.
inline constexpr int kCrtLines = 400;

// The names the options and the settings file use: "sharp", "nearest", "integer", "crt".
std::string_view scalingName(Scaling scaling);
std::optional<Scaling> parseScaling(std::string_view name);
// The way after `scaling` in the order above (crt is followed by sharp).
Scaling nextScaling(Scaling scaling);

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};

// The largest 4:3 rectangle inside a `width` x `height` area, centred (empty for an empty area).
PictureRect fitPicture(int width, int height);

// Where a screen of `sourceWidth` x `sourceHeight` goes in a `width` x `height` area, scaled
// `scaling`'s way (see display/scaler.h).
PictureRect placePicture(Scaling scaling, int sourceWidth, int sourceHeight, int width, int height);

// How one direction of `target` framebuffer pixels maps onto `source` pixels: for each
// framebuffer pixel, the source pixel it starts in and the share (0-256) of the next one it
// covers. Blended (sharp, crt) and at least as long as the source, a framebuffer pixel spans
// [i source, (i + 1) source) of the source's source * target and takes the share of the next
// pixel that begins inside it; otherwise it shows the source pixel under its centre, unblended.
struct Axis {
  std::vector<int> source;
  std::vector<std::uint32_t> weight;
};
void mapAxis(Axis& axis, int target, int source, bool blended);

// Across a row, the framebuffer pixels of one source pixel: `copies` of its colour, then, if
// `weight` is not 0, one pixel blended with the next source pixel's colour.
struct Run {
  int source = 0, copies = 0;
  std::uint32_t weight = 0;
};
// The columns of `axis` as runs, left to right, one for each source pixel shown.
void runsOf(const Axis& axis, std::vector<Run>& runs);

// crt: the scanline brightness of each of a picture's rows (as many as `shades` holds) showing
// a screen of `sourceHeight` rows, from -128 (the dark gap between lines) to 128 (a line's
// middle).
void scanlineShades(int sourceHeight, std::span<std::int16_t> shades);

}  // namespace pc
