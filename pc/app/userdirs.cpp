#include "app/userdirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "error/quote.h"

namespace fs = std::filesystem;

namespace pc {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// `path` without its empty and "." parts. ".." stays: what it leads to is the file system's to
// say, through any symbolic link before it.
fs::path tidy(const fs::path& path) {
  fs::path out;
  for (const fs::path& part : path)
    if (!part.empty() && part != ".") out /= part;
  return out;
}

// A value of user-dirs.dirs: "$HOME/rest", "$HOME" or an absolute path, in double quotes, with
// backslash escapes; nullopt for anything else.
std::optional<fs::path> userDirValue(std::string_view text, const std::string& home) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && i + 2 < text.size()) ++i;
    value += text[i];
  }
  if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
    if (!absolute(home)) return std::nullopt;
    return tidy(home + value.substr(5));
  }
  if (absolute(value)) return tidy(value);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readSmallFile(const fs::path& file, std::size_t limit, std::string& bytes) {
  bytes.clear();
  const auto tooLarge = [&] { return "larger than " + std::to_string(limit / 1024) + " KiB"; };
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::string(std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::string(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return std::string("not a regular file");
  if (static_cast<std::size_t>(info.st_size) > limit) return tooLarge();
  std::string read(limit + 1, '\0');
  std::size_t got = 0;
  while (got < read.size()) {
    const ssize_t n = ::read(fd, read.data() + got, read.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string(std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return tooLarge();
  read.resize(got);
  bytes = std::move(read);
  return std::nullopt;
}

UserEnvironment UserEnvironment::current() {
  return {variable("HOME"), variable("XDG_CONFIG_HOME"), variable("XDG_PICTURES_DIR")};
}

fs::path configHome(const UserEnvironment& env) {
  if (absolute(env.configHome)) return env.configHome;
  if (absolute(env.home)) return fs::path(env.home) / ".config";
  return {};
}

fs::path picturesDir(const UserEnvironment& env) {
  // xdg-user-dir reads the file as shell assignments; its own writer puts one a line, as here.
  std::optional<fs::path> found;
  const fs::path config = configHome(env);
  std::string bytes;
  if (!config.empty() && !readSmallFile(config / "user-dirs.dirs", kMaxUserDirsBytes, bytes)) {
    for (std::size_t start = 0; start < bytes.size();) {
      std::size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      const std::string_view line = std::string_view(bytes).substr(start, end - start);
      start = end + 1;
      const std::string_view key = "XDG_PICTURES_DIR=";
      const std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line.substr(first, key.size()) != key) continue;
      std::string_view value = line.substr(first + key.size());
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
        value.remove_suffix(1);
      if (const auto dir = userDirValue(value, env.home)) found = dir;
    }
  }
  if (found) return *found;
  if (absolute(env.picturesDir)) return tidy(env.picturesDir);
  if (absolute(env.home)) return env.home;
  return {};
}

fs::path screenshotDir(const UserEnvironment& env, std::string_view folder, std::string& why) {
  const fs::path pictures = picturesDir(env);
  std::error_code ec;
  if (pictures.empty()) {
    // A relative HOME is no home: the folders would be wherever the run happens to be.
    why = env.home.empty() ? "no pictures folder (HOME is not set)"
                           : "no pictures folder (HOME is \"" + printableName(env.home) + "\", not an absolute path)";
  } else {
    const fs::path dir = pictures / folder;
    fs::create_directories(dir, ec);
    if (!ec && fs::is_directory(dir, ec)) return dir;
    why = "cannot make " + printableName(dir.native()) + (ec ? ": " + ec.message() : ": not a folder");
  }
  const fs::path cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}

fs::path datedName(const fs::path& dir, std::string_view prefix, const std::tm& when, std::string_view tag, int n) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d-%02d-%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  std::string stem = std::string(prefix) + stamp;
  if (!tag.empty()) stem += "-" + std::string(tag);
  return dir / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".png");
}

}  // namespace pc
