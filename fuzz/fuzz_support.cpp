#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dos/datadir.h"
#include "hardware/machine.h"
#include "headless/headless.h"

namespace fuzzing {

const std::string& setUpDataDir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    for (const char* sub : {"FONTS", "misc", "graphics"})
      std::filesystem::create_directories(std::filesystem::path(pattern) / sub);
    if (const auto error = pc::setDataDir(pattern)) {
      std::fprintf(stderr, "%s\n", error->c_str());
      std::abort();
    }
    pc::Machine::get().powerOn(std::make_unique<pc::HeadlessBackend>());
    return pattern;
  }();
  return dir;
}

void writeDataFile(const std::string& relative, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(std::filesystem::path(setUpDataDir()) / relative,
                    std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

}  // namespace fuzzing
