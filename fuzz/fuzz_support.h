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

// For a target's LLVMFuzzerInitialize, which libFuzzer calls before it reads its flags: adds
// the flag `-name=value` to the command line unless a flag of that name is given, so that a
// target always runs with its dictionary or limit, however it is started.
void addDefaultFlag(int* argc, char*** argv, const std::string& name, const std::string& value);

// The path of a file in the fuzz folder of the source tree (a dictionary).
std::string sourceFile(const std::string& relative);

}  // namespace fuzzing
