#include "display/placement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pc {

namespace {

constexpr std::string_view kScalingNames[] = {"sharp", "nearest", "integer", "crt"};
constexpr int kScalings = 4;

PictureRect centred(int width, int height, int areaWidth, int areaHeight) {
  return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

// The lines a monitor draws of a screen `height` rows tall: the VGA doubles the 200 rows of mode
// 13h into 400 lines; a text screen is 400 lines already.
int scanlines(int height) { return height * std::max(1, kCrtLines / std::max(height, 1)); }

// Row `y` of a picture `height` rows tall across `lines` scanlines: the beam's brightness
// averaged over the row, from -128 to 128. The beam across one line is 1 - cos(2 pi u) at u
// from 0 to 1, whose mean is 0, so a row that spans whole lines is 0.
std::int16_t scanlineShade(int y, int height, int lines) {
  constexpr double kTau = 6.283185307179586;
  const double u0 = static_cast<double>(y) * lines / height, u1 = static_cast<double>(y + 1) * lines / height;
  const double mean = -(std::sin(kTau * u1) - std::sin(kTau * u0)) / (kTau * (u1 - u0));
  return static_cast<std::int16_t>(std::lround(128 * mean));
}

}  // namespace

std::string_view scalingName(Scaling scaling) { return kScalingNames[static_cast<int>(scaling)]; }

std::optional<Scaling> parseScaling(std::string_view name) {
  for (int i = 0; i < kScalings; ++i)
    if (name == kScalingNames[i]) return static_cast<Scaling>(i);
  return std::nullopt;
}

Scaling nextScaling(Scaling scaling) { return static_cast<Scaling>((static_cast<int>(scaling) + 1) % kScalings); }

PictureRect fitPicture(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // 4:3 by width, or by height when the area is wider than 4:3.
  PictureRect r;
  if (static_cast<long long>(width) * 3 <= static_cast<long long>(height) * 4) {
    r.width = width;
    r.height = static_cast<int>(static_cast<long long>(width) * 3 / 4);
  } else {
    r.height = height;
    r.width = static_cast<int>(static_cast<long long>(height) * 4 / 3);
  }
  r.width = std::max(r.width, 1);
  r.height = std::max(r.height, 1);
  return centred(r.width, r.height, width, height);
}

PictureRect placePicture(Scaling scaling, int sourceWidth, int sourceHeight, int width, int height) {
  if (scaling != Scaling::Integer || sourceWidth <= 0 || sourceHeight <= 0 || width < sourceWidth ||
      height < sourceHeight)
    return fitPicture(width, height);
  // Square pixels: one factor both ways.
  const int square = std::min(width / sourceWidth, height / sourceHeight);
  // The monitor's shape: a pixel 3/4 of the picture's height per row over 1/4 per column, i.e.
  // tall / wide = 3 * sourceWidth / (4 * sourceHeight), in lowest terms.
  const long long tallness = 3LL * sourceWidth, wideness = 4LL * sourceHeight;
  const long long common = std::gcd(tallness, wideness);
  const long long wide = wideness / common, tall = tallness / common;
  const long long shaped = std::min(width / (sourceWidth * wide), height / (sourceHeight * tall));
  const long long squareArea = static_cast<long long>(square) * square;
  if (shaped > 0 && shaped * shaped * wide * tall >= squareArea)
    return centred(static_cast<int>(sourceWidth * wide * shaped), static_cast<int>(sourceHeight * tall * shaped), width,
                   height);
  return centred(sourceWidth * square, sourceHeight * square, width, height);
}

void mapAxis(Axis& axis, int target, int source, bool blended) {
  axis.source.resize(static_cast<std::size_t>(target));
  axis.weight.assign(static_cast<std::size_t>(target), 0);
  for (int i = 0; i < target; ++i) {
    if (!blended || target < source) {
      axis.source[i] = static_cast<int>((2LL * i + 1) * source / (2LL * target));
      continue;
    }
    // Source pixel a spans [a target, (a + 1) target): at least as long as a framebuffer
    // pixel, so at most the next one begins inside this one.
    const long long begins = static_cast<long long>(i) * source;
    const long long first = begins / target;
    const long long overlap = begins + source - (first + 1) * target;
    axis.source[i] = static_cast<int>(first);
    if (overlap > 0) axis.weight[i] = static_cast<std::uint32_t>((256 * overlap + source / 2) / source);
  }
}

void runsOf(const Axis& axis, std::vector<Run>& runs) {
  runs.clear();
  for (std::size_t x = 0; x < axis.source.size(); ++x) {
    const int source = axis.source[x];
    const std::uint32_t weight = axis.weight[x];
    if (runs.empty() || runs.back().source != source || runs.back().weight != 0) runs.push_back({source, 0, 0});
    if (weight == 0) {
      ++runs.back().copies;
    } else {
      runs.back().weight = weight;
    }
  }
}

void scanlineShades(int sourceHeight, std::span<std::int16_t> shades) {
  const int lines = scanlines(sourceHeight), rows = static_cast<int>(shades.size());
  for (int y = 0; y < rows; ++y) shades[y] = scanlineShade(y, rows, lines);
}

}  // namespace pc
