// The PCX routines and the title screen on any picture file, and the tool's PCX reader on the
// same bytes.
#include <cstdint>
#include <vector>

#include "SOURCE/intro.h"
#include "fuzz_support.h"
#include "h/pcx.h"
#include "h/video.h"
#include "tools/pcx/pcxfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::writeDataFile("graphics/title.pcx", data, size);
  static std::vector<unsigned char> pixels(PCX_PIXELS), palette(PCX_PAL_SIZE);
  loadpcxpix("graphics\\title.pcx", pixels.data());
  loadpcxpal("graphics\\title.pcx", palette.data());
  for (unsigned char c : palette)
    if (c > 63) __builtin_trap();  // every palette value is a 6-bit one
  setvideomode(0x13);
  showpcx("graphics\\title.pcx");
  setvideomode(0x13);
  loadtitlescreen();
  try {
    const pcxtool::Picture picture = pcxtool::decodePcx({data, size}, "input");
    if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
      __builtin_trap();
  } catch (const pcxtool::Error&) {
  }
  return 0;
}
