// quorvane-font's BDF reader and compiler on any text: a font it reads compiles or is refused
// with an Error, under the default options and under every other kind (fixed widths, a shadow,
// all codes); what compiles is a font the game's format holds, read back as it was written.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "tools/font/bdf.h"
#include "tools/font/compile.h"
#include "tools/font/fontfile.h"

namespace {

void compileAndCheck(const fonttool::BdfFont& bdf, const fonttool::CompileOptions& options) {
  fonttool::Font font;
  try {
    font = fonttool::compileBdf(bdf, options);
  } catch (const pc::Error&) {
    return;
  }
  const std::vector<std::uint8_t> bytes = fonttool::encodeFont(font);  // throws only on a bug
  const fonttool::Font back = fonttool::decodeFont(bytes);
  if (!(back == font)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::addDefaultFlag(argc, argv, "dict", fuzzing::sourceFile("dict/bdf.dict"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  fonttool::BdfFont bdf;
  try {
    bdf = fonttool::parseBdf(in, "input");
  } catch (const pc::Error&) {
    return 0;
  }
  compileAndCheck(bdf, {});
  fonttool::CompileOptions other;
  other.ink = 200;
  other.background = 7;
  other.shadow = 8;
  other.proportional = false;
  other.spacing = 16;
  other.firstCode = 0;
  other.lastCode = 255;
  compileAndCheck(bdf, other);
  other.proportional = true;
  other.spaceWidth = 255;
  compileAndCheck(bdf, other);
  return 0;
}
