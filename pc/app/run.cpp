#include "app/run.h"

#include <png.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/options.h"
#include "app/settings.h"
#include "app/userdirs.h"
#include "dos/datadir.h"
#include "hardware/machine.h"
#include "record/frames.h"
#include "record/gif.h"
#include "record/picture.h"

namespace pc {

namespace {

// Without --headless the automatic backends are tried in the table's order and the first that
// starts wins; the headless one runs only when asked for, so that a desktop without a display
// says so instead of playing the opening unseen.
std::unique_ptr<Backend> startBackend(const Options& options, const BackendSetup& setup, std::string& error) {
  for (const BackendEntry& entry : backendTable()) {
    if (options.headless ? std::string_view(entry.name) != "headless" : !entry.automatic) continue;
    std::string why;
    if (auto backend = entry.create(setup, why)) return backend;
    error = why;
  }
  if (error.empty()) error = "this build has no window";
  return nullptr;
}

// A window's screenshot: the emulated screen as it stands (F12), or the picture as the window
// shows it (`shown`, Shift+F12), as PREFIX-DATE-TIME.png (PREFIX-DATE-TIME-window.png) in the
// pictures folder's TITLE/, else in the current directory. Says where on standard error, and
// returns the same line for the window's title.
std::string saveScreenshotAway(const Program& program, const Machine& machine, const RgbPixels* shown) {
  std::string line;
  try {
    std::string why;
    const std::filesystem::path dir = screenshotDir(UserEnvironment::current(), program.title, why);
    if (!why.empty()) std::fprintf(stderr, "%s: %s; the screenshot goes here\n", program.name.c_str(), why.c_str());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::filesystem::path file = datedPath(dir, program.screenshotPrefix, local, shown ? "window" : "");
    if (shown) {
      writePng(Picture{shown->width, shown->height, shown->rgb, {}}, file);
    } else {
      saveScreenshot(machine, file);
    }
    line = "screenshot saved as " + file.string();
  } catch (const std::exception& e) {
    line = std::string("no screenshot: ") + e.what();
  }
  std::fprintf(stderr, "%s: %s\n", program.name.c_str(), line.c_str());
  return line;
}

// The program's icon (a PNG) as pixels; none when it is missing or cannot be read.
RgbPixels decodeIcon(std::span<const unsigned char> png) {
  RgbPixels icon;
  if (png.empty()) return icon;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return icon;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return icon;
  }
  icon = {static_cast<int>(image.width), static_cast<int>(image.height), std::move(rgb)};
  return icon;
}

// The window as the settings file and the command line choose it (the command line wins). The
// file's warnings go to standard error.
Settings windowSettings(const Program& program, const Options& options, std::filesystem::path& file) {
  file = settingsPath(UserEnvironment::current(), program.name);
  Settings saved;
  if (!file.empty()) {
    const SettingsFile read = readSettings(file);
    for (const std::string& warning : read.warnings)
      std::fprintf(stderr, "%s: %s\n", program.name.c_str(), warning.c_str());
    saved = read.settings;
  }
  return combine(saved, options.window);
}

WindowChoice windowChoice(const Settings& settings) {
  WindowChoice choice;
  choice.fullscreen = settings.fullscreen.value_or(false);
  if (const auto size = windowSize(settings)) {
    choice.width = size->width;
    choice.height = size->height;
  }
  choice.scaling = std::string(scalingName(settings.scaling.value_or(Scaling::Sharp)));
  return choice;
}

// What the player changed in the window (`now`, against `asked`), written into the settings
// file; a line on standard error when it cannot be.
void rememberWindow(const Program& program, const std::filesystem::path& file, const WindowChoice& asked,
                    const WindowChoice& now) {
  if (file.empty()) return;
  Settings changes;
  if (now.fullscreen != asked.fullscreen) changes.fullscreen = now.fullscreen;
  if (now.width > 0 && now.height > 0) changes.window = WindowSize{now.width, now.height};
  if (now.scaling != asked.scaling) changes.scaling = parseScaling(now.scaling);
  if (changes == Settings{}) return;
  if (const auto error = writeSettings(file, changes))
    std::fprintf(stderr, "%s: the window's settings are not kept: %s\n", program.name.c_str(), error->c_str());
}

}  // namespace

int run(const Program& program, const std::vector<std::string>& args, const Host& host) {
  const std::string& name = program.name;
  const ParsedCommandLine parsed = parseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommandLine::Action::Help: std::cout << helpText(program); return 0;
    case ParsedCommandLine::Action::Version: std::cout << versionText(program); return 0;
    case ParsedCommandLine::Action::Error:
      std::cerr << name << ": " << parsed.error << "\nTry '" << name << " --help'.\n";
      return 2;
    case ParsedCommandLine::Action::Run: break;
  }
  const Options& options = parsed.options;
  // The data directory is settled for the whole run before the program starts.
  std::filesystem::path data;
  if (options.dataDir) {
    data = *options.dataDir;
  } else {
    std::error_code ec;
    data = defaultDataDir(program.data, std::filesystem::current_path(ec), host.executable);
  }
  if (const auto error = setDataDir(data)) {
    std::cerr << name << ": " << *error << "\n";
    return 2;
  }

  if (host.beforeStart) host.beforeStart();
  BackendSetup setup;
  setup.programName = program.name;
  setup.title = program.title;
  setup.endNow = [](int status) { Machine::get().endNow(status); };
  if (!options.headless) {
    // What only a window uses: its settings, its icon, screenshots.
    std::filesystem::path settingsFile;
    setup.window = windowChoice(windowSettings(program, options, settingsFile));
    setup.windowChanged = [&program, settingsFile, asked = setup.window](const WindowChoice& now) {
      rememberWindow(program, settingsFile, asked, now);
    };
    setup.icon = decodeIcon(program.icon);
    setup.screenshot = [&program](const Machine& machine, const RgbPixels* shown) {
      return saveScreenshotAway(program, machine, shown);
    };
  }
  std::string error;
  std::unique_ptr<Backend> backend = startBackend(options, setup, error);
  if (!backend) {
    std::cerr << name << ": " << error << "; run with --headless to play without a window\n";
    return 2;
  }
  Machine& machine = Machine::get();
  machine.powerOn(std::move(backend));
  // A recorder that fails mid-run says why and ends the run with status 2 at the next wait.
  static bool recordingFailed = false;
  const auto onRecordError = [name](const std::string& message) {
    std::cerr << name << ": " << message << "\n";
    recordingFailed = true;
    Machine::requestQuit(2);
  };
  try {
    if (options.framesDir) machine.addObserver(std::make_shared<FrameRecorder>(*options.framesDir, onRecordError));
    if (options.gifFile) machine.addObserver(std::make_shared<GifRecorder>(*options.gifFile, onRecordError));
  } catch (const RecordError& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return 2;
  }
  program.entry();
  machine.shutdown();
  return recordingFailed ? 2 : 0;
}

}  // namespace pc
