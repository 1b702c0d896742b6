// quorvane-pcx's PCX reader on any bytes, as `topng` reads its input: a picture it takes has the
// pixels its size says, and the tool's writer makes of it a file that reads as the same picture.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tools/pcx/pcxfile.h"

// Inputs of at most 4 KB reach every part of the reader (a header, runs, lines, a palette) and
// keep it at thousands of runs a second; larger ones only take longer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::addDefaultFlag(argc, argv, "max_len", "4096");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pcxtool::Picture picture;
  std::vector<std::string> warnings;
  try {
    picture = pcxtool::decodePcx({data, size}, "input", &warnings);
  } catch (const pc::Error&) {
    return 0;
  }
  const std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (picture.width < 1 || picture.height < 1 || pixels > pcxtool::kMostPixels || picture.pixels.size() != pixels)
    __builtin_trap();
  if (picture.width > pcxtool::kLongestPcxLine) return 0;  // a line of 65,535 pixels is read, not written
  warnings.clear();
  const pcxtool::Picture back = pcxtool::decodePcx(pcxtool::encodePcx(picture), "output", &warnings);
  if (back.width != picture.width || back.height != picture.height || back.pixels != picture.pixels ||
      back.palette != picture.palette)
    __builtin_trap();
  // What the tool writes, the game shows as it is when it is of the game's size.
  if (picture.width == pcxtool::kGameWidth && picture.height == pcxtool::kGameHeight && !warnings.empty())
    __builtin_trap();
  return 0;
}
