#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <vector>

#include "dos/datadir.h"
#include "hardware/machine.h"
#include "headless/headless.h"

namespace fuzzing {

namespace {

// The data folder's name for its removal at exit, in storage that outlives every destructor.
char removeAtExit[4096];

void removeDataDir() {
  std::error_code ec;
  std::filesystem::remove_all(removeAtExit, ec);
}

}  // namespace

const std::string& setUpDataDir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    if (pattern.size() < sizeof removeAtExit) {
      pattern.copy(removeAtExit, pattern.size());
      std::atexit(removeDataDir);
    }
    for (const char* sub : {"FONTS", "misc", "graphics"})
      std::filesystem::create_directories(std::filesystem::path(pattern) / sub);
    try {
      pc::setDataDir(pattern);
    } catch (const pc::Error& e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::abort();
    }
    pc::Machine::get().powerOn(std::make_unique<pc::HeadlessBackend>());
    return pattern;
  }();
  return dir;
}

void writeDataFile(const std::string& relative, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(std::filesystem::path(setUpDataDir()) / relative, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

void addDefaultFlag(int* argc, char*** argv, const std::string& name, const std::string& value) {
  const std::string prefix = "-" + name + "=";
  for (int i = 1; i < *argc; ++i)
    if (std::string((*argv)[i]).rfind(prefix, 0) == 0) return;
  // The new command line lives as long as the process, as libFuzzer expects of argv.
  static std::deque<std::string> added;  // grows without moving what it holds
  static std::vector<char*> line;
  added.push_back(prefix + value);
  std::vector<char*> longer(*argv, *argv + *argc);
  longer.push_back(added.back().data());
  longer.push_back(nullptr);
  line.swap(longer);
  *argc = static_cast<int>(line.size() - 1);
  *argv = line.data();
}

std::string sourceFile(const std::string& relative) {
  return (std::filesystem::path(QUORVANE_FUZZ_SOURCE_DIR) / relative).string();
}

}  // namespace fuzzing
