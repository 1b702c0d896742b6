#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace pc {

namespace {

constexpr std::string_view kHeader =
    "# Window settings, kept between runs. The names are those of the command-line options\n"
    "# (which win over this file): fullscreen = yes|no, window = WIDTHxHEIGHT, scale = N,\n"
    "# scaling = sharp|nearest|integer|crt.\n";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<int> parseNumber(std::string_view text, int low, int high) {
  int value = 0;
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// One line of a settings file: a comment, a blank, or a name and its value.
struct Line {
  std::string text;
  std::string_view name() const {
    const std::string_view t = trim(text);
    if (t.empty() || t.front() == '#') return {};
    return trim(t.substr(0, t.find('=')));
  }
};

// The lines of `file`, or why it cannot be read. A missing file has no lines.
std::optional<std::string> readLines(const fs::path& file, std::vector<Line>& lines) {
  lines.clear();
  // Not blocking: a FIFO in the file's place must not hang the start.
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
  if (static_cast<std::size_t>(info.st_size) > kMaxSettingsBytes)
    return "larger than " + std::to_string(kMaxSettingsBytes / 1024) + " KiB";
  std::string bytes(kMaxSettingsBytes + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string(std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxSettingsBytes) return "larger than " + std::to_string(kMaxSettingsBytes / 1024) + " KiB";
  bytes.resize(got);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back({bytes.substr(start, end - start)});
    start = end + 1;
  }
  return std::nullopt;
}

// Applies one `name = value` to `settings`; returns what is wrong with it.
std::optional<std::string> apply(std::string_view name, std::string_view value, Settings& settings) {
  const auto bad = [&](std::string_view expected) {
    return "bad value '" + std::string(value) + "' for " + std::string(name) + " (" + std::string(expected) + ")";
  };
  if (name == "fullscreen") {
    settings.fullscreen = parseYesNo(value);
    if (!settings.fullscreen) return bad("yes or no");
  } else if (name == "window") {
    settings.window = parseWindowSize(value);
    if (!settings.window) return bad("WIDTHxHEIGHT");
    settings.scale.reset();
  } else if (name == "scale") {
    settings.scale = parseScale(value);
    if (!settings.scale) return bad("1 to " + std::to_string(kMaxScale));
    settings.window.reset();
  } else if (name == "scaling") {
    settings.scaling = parseScaling(value);
    if (!settings.scaling) return bad("sharp, nearest, integer or crt");
  } else {
    return "unknown setting '" + std::string(name) + "'";
  }
  return std::nullopt;
}

// The settings of `changes` as lines of the file.
std::vector<std::pair<std::string, std::string>> assignments(const Settings& changes) {
  std::vector<std::pair<std::string, std::string>> out;
  if (changes.fullscreen) out.emplace_back("fullscreen", *changes.fullscreen ? "yes" : "no");
  if (changes.window)
    out.emplace_back("window", std::to_string(changes.window->width) + "x" + std::to_string(changes.window->height));
  else if (changes.scale)
    out.emplace_back("scale", std::to_string(*changes.scale));
  if (changes.scaling) out.emplace_back("scaling", std::string(scalingName(*changes.scaling)));
  return out;
}

}  // namespace

std::optional<WindowSize> parseWindowSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = parseNumber(text.substr(0, x), kMinWindowWidth, kMaxWindowSide);
  const auto height = parseNumber(text.substr(x + 1), kMinWindowHeight, kMaxWindowSide);
  if (!width || !height) return std::nullopt;
  return WindowSize{*width, *height};
}

std::optional<int> parseScale(std::string_view text) { return parseNumber(text, 1, kMaxScale); }

std::optional<bool> parseYesNo(std::string_view text) {
  for (const std::string_view yes : {"yes", "true", "on", "1"})
    if (text == yes) return true;
  for (const std::string_view no : {"no", "false", "off", "0"})
    if (text == no) return false;
  return std::nullopt;
}

Settings combine(const Settings& under, const Settings& over) {
  Settings out = under;
  if (over.window || over.scale) {
    out.window = over.window;
    out.scale = over.scale;
    out.fullscreen.reset();
  }
  if (over.fullscreen) out.fullscreen = over.fullscreen;
  if (over.scaling) out.scaling = over.scaling;
  return out;
}

std::optional<WindowSize> windowSize(const Settings& settings) {
  if (settings.window) return settings.window;
  if (settings.scale) return WindowSize{320 * *settings.scale, 240 * *settings.scale};
  return std::nullopt;
}

fs::path settingsPath(const UserEnvironment& env, std::string_view program) {
  const fs::path config = configHome(env);
  if (config.empty()) return {};
  return config / program / (std::string(program) + ".conf");
}

SettingsFile readSettings(const fs::path& file) {
  SettingsFile result;
  std::vector<Line> lines;
  if (const auto error = readLines(file, lines)) {
    result.warnings.push_back(file.string() + ": " + *error + " (settings passed over)");
    return result;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = trim(lines[i].text);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    const std::string where = file.string() + ":" + std::to_string(i + 1) + ": ";
    if (equals == std::string_view::npos) {
      result.warnings.push_back(where + "not a 'name = value' line (passed over)");
      continue;
    }
    Settings settings = result.settings;
    if (const auto error = apply(trim(text.substr(0, equals)), trim(text.substr(equals + 1)), settings))
      result.warnings.push_back(where + *error + " (passed over)");
    else
      result.settings = settings;
  }
  return result;
}

std::optional<std::string> writeSettings(const fs::path& file, const Settings& changes) {
  std::error_code ec;
  // A link (a folder of dotfiles, say) stays a link: its target is the file written.
  fs::path target = file;
  if (fs::is_symlink(fs::symlink_status(file, ec))) {
    target = fs::weakly_canonical(file, ec);
    if (ec) return "cannot follow the link " + file.string() + ": " + ec.message();
  }
  std::vector<Line> lines;
  if (const auto error = readLines(target, lines)) return target.string() + ": " + *error;
  if (lines.empty()) {
    for (std::string_view header = kHeader; !header.empty();) {
      const std::size_t end = header.find('\n');
      lines.push_back({std::string(header.substr(0, end))});
      header.remove_prefix(end + 1);
    }
  } else if (lines.back().text.empty()) {
    lines.pop_back();  // the end of the last line
  }
  for (const auto& [name, value] : assignments(changes)) {
    const bool size = name == "window" || name == "scale";
    bool placed = false;
    std::vector<Line> kept;
    for (Line& line : lines) {
      const std::string_view lineName = line.name();
      const bool same = lineName == name || (size && (lineName == "window" || lineName == "scale"));
      if (!same) {
        kept.push_back(std::move(line));
      } else if (!placed) {
        kept.push_back({name + " = " + value});
        placed = true;
      }
    }
    if (!placed) kept.push_back({name + " = " + value});
    lines = std::move(kept);
  }
  std::string bytes;
  for (const Line& line : lines) bytes += line.text + "\n";

  const fs::path dir = target.parent_path();
  fs::create_directories(dir, ec);
  if (ec) return "cannot make " + dir.string() + ": " + ec.message();
  std::string temporary = (dir / (target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return "cannot write in " + dir.string() + ": " + std::strerror(errno);
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  const int writeErrno = errno;
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = ok ? errno : writeErrno;
    ::unlink(temporary.c_str());
    return "cannot write " + target.string() + ": " + std::strerror(error);
  }
  return std::nullopt;
}

}  // namespace pc
