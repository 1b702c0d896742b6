// quorvane-font's reader of the game's font files (what `specimen` reads) on any bytes: a font
// it takes is written in no more bytes than it was read from (records that a later one of the
// same code replaces are dropped), reads back as the same font and writes the same bytes again.
#include <cstdint>
#include <vector>

#include "tools/font/fontfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fonttool::Font font;
  try {
    font = fonttool::decodeFont({data, size});
  } catch (const pc::Error&) {
    return 0;
  }
  const std::vector<std::uint8_t> bytes = fonttool::encodeFont(font);  // throws only on a bug
  if (bytes.size() > size || bytes[0] != data[0]) __builtin_trap();
  const fonttool::Font back = fonttool::decodeFont(bytes);
  if (!(back == font)) __builtin_trap();
  if (fonttool::encodeFont(back) != bytes) __builtin_trap();
  return 0;
}
