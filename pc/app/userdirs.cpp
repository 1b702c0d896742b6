#include "app/userdirs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace pc {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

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
    return fs::path(home + value.substr(5)).lexically_normal();
  }
  if (absolute(value)) return fs::path(value).lexically_normal();
  return std::nullopt;
}

}  // namespace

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
  if (!config.empty()) {
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    while (in && std::getline(in, line)) {
      const std::string_view key = "XDG_PICTURES_DIR=";
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
      std::string_view value(line);
      value.remove_prefix(start + key.size());
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
        value.remove_suffix(1);
      if (const auto dir = userDirValue(value, env.home)) found = dir;
    }
  }
  if (found) return *found;
  if (absolute(env.picturesDir)) return fs::path(env.picturesDir).lexically_normal();
  if (absolute(env.home)) return env.home;
  return {};
}

fs::path screenshotDir(const UserEnvironment& env, std::string_view folder, std::string& why) {
  const fs::path pictures = picturesDir(env);
  std::error_code ec;
  if (pictures.empty()) {
    why = "no pictures folder (HOME is not set)";
  } else {
    const fs::path dir = pictures / folder;
    fs::create_directories(dir, ec);
    if (!ec && fs::is_directory(dir, ec)) return dir;
    why = "cannot make " + dir.string() + (ec ? ": " + ec.message() : ": not a folder");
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
