// An input file of a tool, opened for reading: or pc::Error "cannot open FILE: why".
#pragma once

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "error/error.h"

namespace tooling {

inline std::ifstream openInput(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw pc::Error(path.string() + " is a directory");
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error = errno;
    throw pc::Error("cannot open " + path.string() +
                    (error ? ": " + std::error_code(error, std::generic_category()).message() : std::string()));
  }
  return in;
}

// The first bytes of `in` (at most `count`), which is left at its start again.
inline std::string startOf(std::istream& in, std::size_t count = 16) {
  std::string start(count, '\0');
  in.read(start.data(), static_cast<std::streamsize>(count));
  start.resize(static_cast<std::size_t>(in.gcount()));
  in.clear();
  in.seekg(0);
  return start;
}

}  // namespace tooling
