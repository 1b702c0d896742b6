// The PCX routines and the title screen on any picture file (the tool's PCX reader has a target
// of its own, pcxfile_fuzz.cpp, that runs many times faster). The routines' two ways of reading a picture must agree:
// the frame after showpcx is what loadpcxpix decodes, the DAC after showpcxpal what loadpcxpal reads; every palette
// value is a 6-bit one, and the unseen end of the frame window past the picture stays untouched.
#include <cstdint>
#include <cstring>
#include <vector>

#include "SOURCE/intro.h"
#include "fuzz_support.h"
#include "h/pcx.h"
#include "h/video.h"
#include "hardware/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr unsigned char kUnseen = 0x5A;
  fuzzing::writeDataFile("graphics/title.pcx", data, size);
  // Exactly as large as the routines may write, so that one byte more is a sanitizer report.
  static std::vector<unsigned char> pixels(PCX_PIXELS), palette(PCX_PAL_SIZE);
  loadpcxpix("graphics\\title.pcx", pixels.data());
  loadpcxpal("graphics\\title.pcx", palette.data());
  for (unsigned char c : palette)
    if (c > 63) __builtin_trap();

  setvideomode(0x13);
  auto* frame = static_cast<unsigned char*>(dosptr(0xA0000));
  std::memset(frame + PCX_PIXELS, kUnseen, pc::kFrameWindowSize - PCX_PIXELS);
  showpcx("graphics\\title.pcx");
  if (std::memcmp(frame, pixels.data(), PCX_PIXELS) != 0) __builtin_trap();
  for (std::uint32_t i = PCX_PIXELS; i < pc::kFrameWindowSize; ++i)
    if (frame[i] != kUnseen) __builtin_trap();

  setvideomode(0x13);  // the default palette, which the picture's must replace entry by entry
  showpcxpal("graphics\\title.pcx");
  const pc::Palette& dac = pc::Machine::get().dac().entries();
  for (unsigned i = 0; i < 256; ++i)
    for (unsigned c = 0; c < 3; ++c)
      if (dac[i][c] != palette[3 * i + c]) __builtin_trap();

  setvideomode(0x13);
  loadtitlescreen();
  return 0;
}
