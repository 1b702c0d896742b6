#include "app/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <system_error>
#include <thread>

#include "error/quote.h"
#include "files/output.h"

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
  std::string bytes;
  if (auto error = readSmallFile(file, kMaxSettingsBytes, bytes)) return error;
  for (std::size_t start = 0; start < bytes.size();) {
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
    return "bad value " + quoted(value) + " for " + std::string(name) + " (" + std::string(expected) + ")";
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
    return "unknown setting " + quoted(name);
  }
  return std::nullopt;
}

// The settings of `changes` as lines of the file.
std::vector<std::pair<std::string, std::string>> assignments(const Settings& changes) {
  std::vector<std::pair<std::string, std::string>> out;
  if (changes.fullscreen) out.emplace_back("fullscreen", *changes.fullscreen ? "yes" : "no");
  // Only what the reader takes back: a size beyond the limits (a window shrunk or stretched
  // without a window manager's say) is kept as the nearest one within them.
  if (changes.window)
    out.emplace_back("window", std::to_string(std::clamp(changes.window->width, kMinWindowWidth, kMaxWindowSide)) +
                                   "x" +
                                   std::to_string(std::clamp(changes.window->height, kMinWindowHeight, kMaxWindowSide)));
  else if (changes.scale)
    out.emplace_back("scale", std::to_string(std::clamp(*changes.scale, 1, kMaxScale)));
  if (changes.scaling) out.emplace_back("scaling", std::string(scalingName(*changes.scaling)));
  return out;
}

// An exclusive flock() on `lock` (made when missing), held while it lives; waits for another
// run's up to kLockWait.
class FileLock {
 public:
  static constexpr auto kLockWait = std::chrono::seconds(2);
  explicit FileLock(const fs::path& lock) {
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd_ < 0) {
      error_ = "cannot lock " + printableName(lock.native()) + ": " + std::strerror(errno);
      return;
    }
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        error_ = "cannot lock " + printableName(lock.native()) + ": " + std::strerror(errno);
        return;
      }
      if (std::chrono::steady_clock::now() >= until) {
        error_ = "cannot lock " + printableName(lock.native()) + ": another run has held it for " +
                 std::to_string(std::chrono::seconds(kLockWait).count()) + " s";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Why the lock is not held; nullopt when it is.
  const std::optional<std::string>& error() const { return error_; }

 private:
  int fd_ = -1;
  std::optional<std::string> error_;
};

}  // namespace

fs::path settingsPath(const UserEnvironment& env, std::string_view program) {
  const fs::path config = configHome(env);
  if (config.empty()) return {};
  return config / program / (std::string(program) + ".conf");
}

SettingsFile readSettings(const fs::path& file) {
  SettingsFile result;
  std::vector<Line> lines;
  if (const auto error = readLines(file, lines)) {
    result.warnings.push_back(printableName(file.native()) + ": " + *error + " (settings passed over)");
    return result;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = trim(lines[i].text);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    const std::string where = printableName(file.native()) + ":" + std::to_string(i + 1) + ": ";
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

void writeSettings(const fs::path& file, const Settings& changes) {
  std::error_code ec;
  // A link (a folder of dotfiles, say) stays a link: its target is the file written.
  fs::path target = file;
  if (fs::is_symlink(fs::symlink_status(file, ec))) {
    target = fs::weakly_canonical(file, ec);
    if (ec) throw Error("cannot follow the link " + printableName(file.native()) + ": " + ec.message());
  }
  // What cannot be read is left alone, and nothing made beside it (a link to /dev/zero, say).
  std::vector<Line> lines;
  if (const auto error = readLines(target, lines)) throw Error(printableName(target.native()) + ": " + *error);
  const fs::path dir = target.parent_path();
  fs::create_directories(dir, ec);
  if (ec) throw Error("cannot make " + printableName(dir.native()) + ": " + ec.message());
  // Held from the read to the rename, so that runs quitting at once each edit the file as the
  // other left it. The lock file stays: removing it would let a waiting run lock a file that is
  // gone.
  const FileLock lock(target.string() + ".lock");
  if (lock.error()) throw Error(*lock.error());
  if (const auto error = readLines(target, lines)) throw Error(printableName(target.native()) + ": " + *error);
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

  outfile::writeFile(target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void rememberWindow(const fs::path& file, const WindowChoice& asked, const WindowChoice& now) {
  if (file.empty()) return;
  Settings changes;
  if (now.fullscreen != asked.fullscreen) changes.fullscreen = now.fullscreen;
  if (now.width > 0 && now.height > 0) changes.window = WindowSize{now.width, now.height};
  if (now.scaling != asked.scaling) changes.scaling = now.scaling;
  if (changes == Settings{}) return;
  writeSettings(file, changes);
}

}  // namespace pc
