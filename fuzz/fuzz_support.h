// What the fuzz targets share: a private data directory into which each input is written as
// one of the program's data files, so the game's routines read it exactly as they read the
// shipped data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Powers the machine on headless and makes a fresh temporary folder the data directory; called
// once per process. Returns that folder.
const std::string& setUpDataDir();

// Writes `size` bytes to `relative` (slash-separated) under the data directory.
void writeDataFile(const std::string& relative, const std::uint8_t* data, std::size_t size);

}  // namespace fuzzing
