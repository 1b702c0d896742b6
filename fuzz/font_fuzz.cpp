// The font loader and the text routines on any font file.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "h/font.h"
#include "h/video.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::writeDataFile("FONTS/basic9.fnt", data, size);
  loadfont("FONTS\\basic9.fnt");
  unsigned char all[256];
  for (int i = 0; i < 255; i++) all[i] = (unsigned char)(i + 1);
  all[255] = 0;
  flputs(0, 0, all);
  for (unsigned int row = 0; row < 256; row += 17) flputsrow(5, 150, (unsigned char)row, all);
  flputch(319, 199, 'A');
  getfontysize();
  return 0;
}
