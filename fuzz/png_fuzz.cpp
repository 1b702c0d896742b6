// quorvane-pcx's PNG reader on any bytes, as `topcx` reads its input: a PNG it takes has the
// pixels its kind promises and fits a PCX line; small ones go on into a picture (quantised
// where they are true colour) and through the PCX writer and reader unchanged. libFuzzer runs
// it with a malloc limit, so that a file asking for memory out of proportion to its picture
// (a 4096 x 4096 RGBA one is 64 MiB) is a failure.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "tools/pcx/convert.h"
#include "tools/pcx/pcxfile.h"
#include "tools/pcx/pngfile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::addDefaultFlag(argc, argv, "malloc_limit_mb", "160");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pcxtool::PngImage png;
  try {
    png = pcxtool::decodePng({data, size}, "input");
  } catch (const pc::Error&) {
    return 0;
  }
  const std::size_t pixels = static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height);
  if (png.width < 1 || png.height < 1 || png.width > pcxtool::kLongestPcxLine || pixels > pcxtool::kMostPixels)
    __builtin_trap();
  if (png.pixels.size() != pixels * (png.indexed || png.grey ? 1 : 4)) __builtin_trap();
  if (png.indexed)
    for (std::uint8_t index : png.pixels)
      if (index >= png.palette.size()) __builtin_trap();

  // Quantising is libimagequant's work, seconds for the largest pictures; the small ones show
  // what the tool does around it.
  if (pixels > 64 * 64) return 0;
  pcxtool::QuantiseOptions options;
  options.colours = 2 + data[size - 1] % 255;
  options.dither = (data[size - 1] & 1) != 0;
  pcxtool::Picture picture;
  try {
    picture = pcxtool::pictureFromPng(png, options, "input");
  } catch (const pc::Error&) {
    return 0;
  }
  if (picture.width != png.width || picture.height != png.height || picture.pixels.size() != pixels) __builtin_trap();
  const pcxtool::Picture back = pcxtool::decodePcx(pcxtool::encodePcx(picture), "output");
  if (back.pixels != picture.pixels || back.palette != picture.palette) __builtin_trap();
  return 0;
}
