// The story crawl on any story file, in the shipped font.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_support.h"
#include "SOURCE/intro.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool fontWritten = [] {
    std::ifstream in(std::filesystem::path(QUORVANE_SOURCE_DATA_DIR) / "FONTS" / "basic9.fnt", std::ios::binary);
    const std::vector<char> font{std::istreambuf_iterator<char>(in), {}};
    fuzzing::writeDataFile("FONTS/basic9.fnt", reinterpret_cast<const std::uint8_t*>(font.data()), font.size());
    return true;
  }();
  (void)fontWritten;
  fuzzing::writeDataFile("misc/stryline", data, size);
  dointro();
  return 0;
}
