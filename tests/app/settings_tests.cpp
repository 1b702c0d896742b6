// The settings file (read, combined with the command line, written back) and the user's
// folders: the XDG config folder, the pictures folder, dated screenshot names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/settings.h"
#include "app/userdirs.h"
#include "support.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

// Why a write of the settings was refused, or nothing when it was done.
template <typename Write>
std::optional<std::string> refusal(Write&& write) {
  try {
    write();
  } catch (const pc::Error& e) {
    return e.what();
  }
  return std::nullopt;
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

pc::Settings all(bool fullscreen, pc::WindowSize window, pc::Scaling scaling) {
  pc::Settings s;
  s.fullscreen = fullscreen;
  s.window = window;
  s.scaling = scaling;
  return s;
}

}  // namespace

TEST(Settings, ValuesAreReadAsTheOptionsWriteThem) {
  const struct {
    const char* text;
    std::optional<pc::WindowSize> window;
  } windows[] = {
      {"960x720", pc::WindowSize{960, 720}},
      {"160x120", pc::WindowSize{160, 120}},
      {"16384x16384", pc::WindowSize{16384, 16384}},
      {"159x120", std::nullopt},
      {"160x119", std::nullopt},
      {"16385x200", std::nullopt},
      {"960X720", std::nullopt},
      {"960x", std::nullopt},
      {"x720", std::nullopt},
      {"+960x720", std::nullopt},
      {"960x720x3", std::nullopt},
      {" 960x720", std::nullopt},
      {"99999999999x720", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : windows) EXPECT_EQ(pc::parseWindowSize(c.text), c.window) << c.text;
  EXPECT_EQ(pc::parseScale("1"), 1);
  EXPECT_EQ(pc::parseScale("16"), 16);
  for (const char* bad : {"0", "17", "-1", "2.5", "three", ""}) EXPECT_EQ(pc::parseScale(bad), std::nullopt) << bad;
  for (const char* yes : {"yes", "true", "on", "1"}) EXPECT_EQ(pc::parseYesNo(yes), true) << yes;
  for (const char* no : {"no", "false", "off", "0"}) EXPECT_EQ(pc::parseYesNo(no), false) << no;
  for (const char* bad : {"Yes", "y", "", "2"}) EXPECT_EQ(pc::parseYesNo(bad), std::nullopt) << bad;
}

TEST(Settings, AFileIsReadLineByLineAndBadLinesAreReportedAndPassedOver) {
  TempDir dir;
  const fs::path file = dir.write("quorvane.conf",
                                  "# comment\n"
                                  "\n"
                                  "  fullscreen=yes\r\n"
                                  "window = 1024x768\n"
                                  "scaling = integer\n"
                                  "fulscreen = no\n"
                                  "scaling = blurry\n"
                                  "just words\n"
                                  "scale = 99");
  const pc::SettingsFile read = pc::readSettings(file);
  EXPECT_EQ(read.settings, all(true, {1024, 768}, pc::Scaling::Integer));
  const std::string at = file.string() + ":";
  EXPECT_EQ(read.warnings, (std::vector<std::string>{
                               at + "6: unknown setting 'fulscreen' (passed over)",
                               at + "7: bad value 'blurry' for scaling (sharp, nearest, integer or crt) (passed over)",
                               at + "8: not a 'name = value' line (passed over)",
                               at + "9: bad value '99' for scale (1 to 16) (passed over)"}));

  // A later size replaces an earlier one, whichever its name.
  const pc::SettingsFile sizes = pc::readSettings(dir.write("sizes", "window = 800x600\nscale = 2\n"));
  EXPECT_EQ(sizes.settings.window, std::nullopt);
  EXPECT_EQ(pc::windowSize(sizes.settings), (pc::WindowSize{640, 480}));
}

TEST(Settings, WarningsQuoteTheFileWithItsControlCharactersEscaped) {
  TempDir dir;
  const struct {
    std::string line, warning;
  } cases[] = {
      {"\x1b[31mred\x1b[0m = 1", "unknown setting '\\x1b[31mred\\x1b[0m'"},
      {std::string("scaling = no\0thing", 18), "bad value 'no\\x00thing' for scaling"},
      {"scaling = a\\b\x7f", "bad value 'a\\x5cb\\x7f' for scaling"},
      {"scaling = \xc2\x9b" "2J \xe2\x82\xac \xff", "bad value '\\xc2\\x9b2J \xe2\x82\xac \\xff' for scaling"},
  };
  for (const auto& c : cases) {
    const pc::SettingsFile read = pc::readSettings(dir.write("quorvane.conf", c.line + "\n"));
    ASSERT_EQ(read.warnings.size(), 1u) << c.warning;
    EXPECT_NE(read.warnings[0].find(c.warning), std::string::npos) << read.warnings[0];
    EXPECT_EQ(read.warnings[0].find('\0'), std::string::npos);
  }
}

TEST(Settings, AFileThatCannotBeReadGivesOneWarningAndNoSettingsAndIsNotWrittenOver) {
  TempDir dir;
  EXPECT_EQ(pc::readSettings(dir.path() / "missing.conf").warnings.size(), 0u);
  fs::create_directories(dir.path() / "folder.conf");
  const fs::path fifo = dir.path() / "fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = dir.write("big.conf", "scaling = nearest\n" + std::string(pc::kMaxSettingsBytes, '#'));
  for (const fs::path& file : {dir.path() / "folder.conf", fifo, big}) {
    const pc::SettingsFile read = pc::readSettings(file);  // a FIFO does not block it
    EXPECT_EQ(read.settings, pc::Settings{}) << file;
    ASSERT_EQ(read.warnings.size(), 1u) << file;
    EXPECT_EQ(read.warnings[0].rfind(file.string() + ": ", 0), 0u) << read.warnings[0];
    // Nor is it written back over: the user's file stays as it was, and the write says why.
    if (file == fifo) continue;  // (written, it would wait for a reader)
    pc::Settings changes;
    changes.window = pc::WindowSize{800, 600};
    const auto error = refusal([&] { pc::writeSettings(file, changes); });
    ASSERT_NE(error, std::nullopt) << file;
    EXPECT_EQ(error->rfind(file.string() + ": ", 0), 0u) << *error;
  }
  EXPECT_EQ(fs::file_size(big), 18 + pc::kMaxSettingsBytes);
  EXPECT_EQ(readText(big), "scaling = nearest\n" + std::string(pc::kMaxSettingsBytes, '#'));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder.conf"));
}

TEST(Settings, TheCommandLineWinsAndAWindowSizeOnItOpensAWindow) {
  const pc::Settings file = all(true, {1024, 768}, pc::Scaling::Integer);
  pc::Settings scaling;
  scaling.scaling = pc::Scaling::Nearest;
  EXPECT_EQ(pc::combine(file, scaling), all(true, {1024, 768}, pc::Scaling::Nearest));

  pc::Settings scale;
  scale.scale = 2;
  pc::Settings expected;
  expected.scale = 2;
  expected.scaling = pc::Scaling::Integer;
  EXPECT_EQ(pc::combine(file, scale), expected);  // windowed, the file's size gone

  pc::Settings both = scale;
  both.fullscreen = true;
  expected.fullscreen = true;
  EXPECT_EQ(pc::combine(file, both), expected);  // fullscreen, and that size when left
  EXPECT_EQ(pc::combine(file, {}), file);
  EXPECT_EQ(pc::windowSize({}), std::nullopt);
}

TEST(Settings, WritingReplacesItsOwnLinesAndKeepsEveryOtherAsItWas) {
  TempDir dir;
  // A new file, in a folder made for it, that reads back as written.
  const fs::path fresh = dir.path() / "config/quorvane/quorvane.conf";
  const pc::Settings settings = all(false, {1000, 750}, pc::Scaling::Sharp);
  const mode_t umaskWas = umask(022);
  ASSERT_EQ(refusal([&] { pc::writeSettings(fresh, settings); }), std::nullopt);
  umask(umaskWas);
  struct stat made {};
  ASSERT_EQ(stat(fresh.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0644u);  // as any new file: readable by all, the umask's
  const pc::SettingsFile back = pc::readSettings(fresh);
  EXPECT_EQ(back.settings, settings);
  EXPECT_TRUE(back.warnings.empty());
  EXPECT_EQ(readText(fresh).rfind("# ", 0), 0u);  // it says what it is

  const fs::path file = dir.write("quorvane.conf",
                                  "# mine\n"
                                  "scale = 3\n"
                                  "colour = green\n"
                                  "scaling=nearest\n"
                                  "window = 800x600\n"
                                  "scaling = integer\n"
                                  "fullscreen = perhaps");
  pc::Settings changes;
  changes.window = pc::WindowSize{1200, 900};
  changes.scaling = pc::Scaling::Sharp;
  ASSERT_EQ(refusal([&] { pc::writeSettings(file, changes); }), std::nullopt);
  EXPECT_EQ(readText(file),
            "# mine\n"
            "window = 1200x900\n"
            "colour = green\n"
            "scaling = sharp\n"
            "fullscreen = perhaps\n");
  changes = {};
  changes.fullscreen = true;
  ASSERT_EQ(refusal([&] { pc::writeSettings(file, changes); }), std::nullopt);
  EXPECT_EQ(readText(file),
            "# mine\n"
            "window = 1200x900\n"
            "colour = green\n"
            "scaling = sharp\n"
            "fullscreen = yes\n");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"config", "quorvane.conf", "quorvane.conf.lock"}))
      << "a temporary file left behind";
}

TEST(Settings, WritingFollowsALinkAndFailsWithoutHarm) {
  TempDir dir;
  const fs::path real = dir.write("dotfiles/quorvane.conf", "scaling = nearest\n");
  const fs::path link = dir.path() / "config/quorvane.conf";
  fs::create_directories(link.parent_path());
  fs::create_symlink(real, link);
  pc::Settings changes;
  changes.scaling = pc::Scaling::Integer;
  ASSERT_EQ(refusal([&] { pc::writeSettings(link, changes); }), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readText(real), "scaling = integer\n");

  // A link to what is no regular file (a FIFO, /dev/zero): refused before anything is made
  // beside it.
  fs::create_directories(dir.path() / "elsewhere");
  ASSERT_EQ(mkfifo((dir.path() / "elsewhere/fifo").c_str(), 0600), 0);
  const fs::path toFifo = dir.path() / "config/fifo.conf";
  fs::create_symlink(dir.path() / "elsewhere/fifo", toFifo);
  const auto refused = refusal([&] { pc::writeSettings(toFifo, changes); });
  ASSERT_NE(refused, std::nullopt);
  EXPECT_NE(refused->find("not a regular file"), std::string::npos) << *refused;
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere/fifo.lock"));

  // A folder where the file's folder should be, and a folder that cannot be written.
  dir.write("blocked", "a file");
  EXPECT_NE(refusal([&] { pc::writeSettings(dir.path() / "blocked/quorvane.conf", changes); }), std::nullopt);
  if (geteuid() != 0) {  // root writes anywhere
    fs::permissions(real.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto error = refusal([&] { pc::writeSettings(real, changes); });
    fs::permissions(real.parent_path(), fs::perms::owner_all);
    ASSERT_NE(error, std::nullopt);
    EXPECT_EQ(readText(real), "scaling = integer\n");
  }
}

TEST(Settings, WritingKeepsTheFilesModeAndOnlySizesTheReaderTakes) {
  TempDir dir;
  const fs::path file = dir.write("quorvane.conf", "scaling = nearest\n");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  const struct {
    pc::WindowSize window;
    const char* written;
  } cases[] = {
      {{10, 10}, "window = 160x120\n"},
      {{30000, 20000}, "window = 16384x16384\n"},
      {{100, 20000}, "window = 160x16384\n"},
      {{700, 500}, "window = 700x500\n"},
  };
  for (const auto& c : cases) {
    pc::Settings changes;
    changes.window = c.window;
    ASSERT_EQ(refusal([&] { pc::writeSettings(file, changes); }), std::nullopt);
    EXPECT_EQ(readText(file), std::string("scaling = nearest\n") + c.written);
    const pc::SettingsFile back = pc::readSettings(file);
    EXPECT_TRUE(back.warnings.empty()) << back.warnings[0];
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.written;
  }
}

TEST(Settings, RunsWritingAtOnceEachEditTheFileAsTheOtherLeftIt) {
  TempDir dir;
  const fs::path file = dir.write("quorvane.conf", "scaling = nearest\n");
  // Another run holds the lock while it writes its change; this run's write waits for it and
  // edits what it left. The other holds it on its own open file, exclusively or (a reader's
  // lock, say) shared: a write that took the lock shared would go ahead beside a shared one.
  for (const int kind : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(kind == LOCK_EX ? "exclusive" : "shared");
    dir.write("quorvane.conf", "scaling = nearest\n");
    const int lock = open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, kind), 0);
    std::atomic<bool> done{false};
    std::optional<std::string> error = "not run";
    std::thread writer([&] {
      pc::Settings changes;
      changes.window = pc::WindowSize{700, 500};
      error = refusal([&] { pc::writeSettings(file, changes); });
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "written without the lock";
    dir.write("quorvane.conf", "scaling = nearest\nfullscreen = yes\n");
    close(lock);
    writer.join();
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(readText(file), "scaling = nearest\nfullscreen = yes\nwindow = 700x500\n");
  }

  // A lock that is never let go: the write gives up, says so, and leaves the file alone.
  const int held = open((file.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  pc::Settings changes;
  changes.scaling = pc::Scaling::Integer;
  const auto refused = refusal([&] { pc::writeSettings(file, changes); });
  close(held);
  ASSERT_NE(refused, std::nullopt);
  EXPECT_NE(refused->find("another run"), std::string::npos) << *refused;
  EXPECT_EQ(readText(file), "scaling = nearest\nfullscreen = yes\nwindow = 700x500\n");
}

// The window as the player left it, against the one the run opened: only what changed is
// written, and a run that changed nothing writes nothing (not even where it could not write).
TEST(Settings, TheWindowIsRememberedAsThePlayerLeftItAndAnUnchangedOneWritesNothing) {
  TempDir dir;
  const pc::WindowChoice windowed{false, 0, 0, pc::Scaling::Sharp};
  const pc::WindowChoice fullscreen{true, 0, 0, pc::Scaling::Sharp};
  const struct {
    const char* what;
    pc::WindowChoice asked, now;
    const char* written;  // after "# mine\n"; none: the file is not touched
  } cases[] = {
      {"nothing changed", windowed, windowed, nullptr},
      {"nothing changed, fullscreen", fullscreen, fullscreen, nullptr},
      {"made fullscreen", windowed, fullscreen, "fullscreen = yes\n"},
      {"left fullscreen", fullscreen, windowed, "fullscreen = no\n"},
      {"resized", windowed, {false, 960, 600, pc::Scaling::Sharp}, "window = 960x600\n"},
      {"another scaling", windowed, {false, 0, 0, pc::Scaling::Nearest}, "scaling = nearest\n"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.write(std::string(c.what) + "/quorvane.conf", "# mine\n");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    EXPECT_EQ(refusal([&] { pc::rememberWindow(file, c.asked, c.now); }), std::nullopt) << c.what;
    EXPECT_EQ(readText(file), std::string("# mine\n") + (c.written ? c.written : "")) << c.what;
    if (!c.written) {
      struct stat after {};
      ASSERT_EQ(stat(file.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": the file was written again";
      EXPECT_FALSE(fs::exists(file.string() + ".lock")) << c.what;
    }
    // Where there is no file yet, and where none can be written.
    const fs::path missing = dir.path() / (std::string(c.what) + "-new") / "quorvane.conf";
    const fs::path blocked = dir.write(std::string(c.what) + "-blocked", "a file") / "quorvane.conf";
    EXPECT_EQ(refusal([&] { pc::rememberWindow(missing, c.asked, c.now); }), std::nullopt) << c.what;
    EXPECT_EQ(fs::exists(missing), c.written != nullptr) << c.what;
    EXPECT_EQ(refusal([&] { pc::rememberWindow(blocked, c.asked, c.now); }).has_value(), c.written != nullptr)
        << c.what;
  }
  EXPECT_EQ(refusal([&] { pc::rememberWindow({}, windowed, fullscreen); }), std::nullopt);  // no home folder
}

TEST(Settings, UserDirsTheConfigAndPicturesFoldersAreWhereTheDesktopPutsThem) {
  TempDir dir;
  const std::string home = dir.path().string();
  EXPECT_EQ(pc::configHome({home, "", ""}), dir.path() / ".config");
  EXPECT_EQ(pc::configHome({home, "/etc/elsewhere", ""}), fs::path("/etc/elsewhere"));
  EXPECT_EQ(pc::configHome({home, "relative", ""}), dir.path() / ".config");
  EXPECT_EQ(pc::configHome({"", "", ""}), fs::path());
  EXPECT_EQ(pc::settingsPath({home, "", ""}, "quorvane"), dir.path() / ".config/quorvane/quorvane.conf");
  EXPECT_EQ(pc::settingsPath({"", "", ""}, "quorvane"), fs::path());

  // Without user-dirs.dirs: the variable, else the home folder (as xdg-user-dir says).
  EXPECT_EQ(pc::picturesDir({home, "", ""}), dir.path());
  EXPECT_EQ(pc::picturesDir({home, "", "/srv/pictures"}), fs::path("/srv/pictures"));
  EXPECT_EQ(pc::picturesDir({"", "", ""}), fs::path());
  const struct {
    const char* line;
    fs::path expected;
  } cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", dir.path() / "Bilder"},
      {"  XDG_PICTURES_DIR=\"/data/My Pictures\"  ", "/data/My Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/A \\\"quoted\\\" name\"", dir.path() / "A \"quoted\" name"},
      {"XDG_PICTURES_DIR=\"$HOME\"", dir.path()},
      {"XDG_PICTURES_DIR=\"relative\"", dir.path()},  // not understood: passed over
      {"XDG_PICTURES_DIR=$HOME/unquoted", dir.path()},
      {"#XDG_PICTURES_DIR=\"$HOME/Commented\"", dir.path()},
      {"XDG_PICTURES_DIRS=\"$HOME/Other\"", dir.path()},
      // The last line of the name wins, as when the shell reads the file.
      {"XDG_PICTURES_DIR=\"$HOME/First\"\nXDG_PICTURES_DIR=\"$HOME/Second\"", dir.path() / "Second"},
      {"XDG_PICTURES_DIR=\"$HOMEx\"", dir.path()},  // another variable: not understood
  };
  for (const auto& c : cases) {
    dir.write(".config/user-dirs.dirs", std::string("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n") + c.line + "\n");
    EXPECT_EQ(pc::picturesDir({home, "", ""}), c.expected) << c.line;
  }
}

TEST(Settings, UserDirsARelativeOrEmptyHomeIsNoHome) {
  // The desktop's rule: a relative path in these variables is passed over. The pictures folder
  // is then none at all (not "/Pictures" or a folder of the current directory), even where the
  // settings' folder is named absolutely and its user-dirs.dirs speaks of $HOME, and
  // screenshots go to the current directory, the message saying why.
  TempDir dir;
  const std::string config = (dir.path() / ".config").string();
  dir.write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  const struct {
    std::string home, pictures, why;
  } cases[] = {
      {"", "", "no pictures folder (HOME is not set)"},
      {"", "Pictures", "no pictures folder (HOME is not set)"},
      {"home", "", "no pictures folder (HOME is \"home\", not an absolute path)"},
      {".", "relative/Pictures", "no pictures folder (HOME is \".\", not an absolute path)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("HOME=\"" + c.home + "\" XDG_PICTURES_DIR=\"" + c.pictures + "\"");
    const pc::UserEnvironment env{c.home, config, c.pictures};
    EXPECT_EQ(pc::configHome(env), fs::path(config));
    ASSERT_EQ(pc::picturesDir(env), fs::path());  // before anything is made where it points
    EXPECT_EQ(pc::configHome({c.home, "", ""}), fs::path());
    std::string why;
    EXPECT_EQ(pc::screenshotDir(env, "Quorvane", why), fs::current_path());
    EXPECT_EQ(why, c.why);
  }
  // An absolute pictures folder stands without a home.
  EXPECT_EQ(pc::picturesDir({"home", "", "/srv/pictures"}), fs::path("/srv/pictures"));
}

TEST(Settings, UserDirsAUserDirsFileThatIsNoSmallRegularFileIsPassedOver) {
  TempDir dir;
  const std::string home = dir.path().string();
  const fs::path file = dir.path() / ".config/user-dirs.dirs";
  fs::create_directories(file.parent_path());
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(pc::picturesDir({home, "", ""}), dir.path());  // and does not block on the FIFO
  fs::remove(file);
  // Over the limit, however it starts: not read at all, as a settings file.
  dir.write(".config/user-dirs.dirs",
            "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n" + std::string(pc::kMaxUserDirsBytes, '#'));
  EXPECT_EQ(pc::picturesDir({home, "", ""}), dir.path());
  dir.write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n" + std::string(1000, '#'));
  EXPECT_EQ(pc::picturesDir({home, "", ""}), dir.path() / "Bilder");
}

TEST(Settings, UserDirsDotDotInThePicturesFolderIsTheFileSystemsToResolve) {
  // HOME a link to a deeper folder: "$HOME/.." is the parent of the link's target, as the
  // desktop's own tools see it, not the folder that holds the link.
  TempDir dir;
  fs::create_directories(dir.path() / "deep/home");
  fs::create_symlink(dir.path() / "deep/home", dir.path() / "home");
  const std::string home = (dir.path() / "home").string();
  dir.write("deep/home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/../Pictures2\"\n");
  std::string why;
  const fs::path shots = pc::screenshotDir({home, "", ""}, "Quorvane", why);
  EXPECT_EQ(why, "");
  EXPECT_TRUE(fs::is_directory(dir.path() / "deep/Pictures2/Quorvane"));
  EXPECT_FALSE(fs::exists(dir.path() / "Pictures2"));
  EXPECT_TRUE(fs::equivalent(shots, dir.path() / "deep/Pictures2/Quorvane"));
}

TEST(Settings, UserDirsScreenshotsGoIntoAFolderOfPicturesOrElseTheCurrentDirectory) {
  TempDir dir;
  const std::string home = dir.path().string();
  dir.write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
  std::string why;
  EXPECT_EQ(pc::screenshotDir({home, "", ""}, "Quorvane", why), dir.path() / "Pictures/Quorvane");
  EXPECT_TRUE(fs::is_directory(dir.path() / "Pictures/Quorvane"));
  EXPECT_EQ(why, "");

  // A file in the folder's place: the current directory, and why.
  dir.write("Pictures/Blocked", "");
  EXPECT_EQ(pc::screenshotDir({home, "", ""}, "Blocked", why), fs::current_path());
  EXPECT_NE(why.find(dir.path() / "Pictures/Blocked"), std::string::npos) << why;
  why.clear();
  EXPECT_EQ(pc::screenshotDir({"", "", ""}, "Quorvane", why), fs::current_path());
  EXPECT_NE(why, "");
}

TEST(Settings, UserDirsScreenshotsAreNamedByDateAndTime) {
  const fs::path dir = "/pictures";
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 3;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  EXPECT_EQ(pc::datedName(dir, "quorvane", when, "", 1), dir / "quorvane-2026-12-03-09-05-07.png");
  EXPECT_EQ(pc::datedName(dir, "quorvane", when, "", 2), dir / "quorvane-2026-12-03-09-05-07-2.png");
  EXPECT_EQ(pc::datedName(dir, "quorvane", when, "", 3), dir / "quorvane-2026-12-03-09-05-07-3.png");
  EXPECT_EQ(pc::datedName(dir, "quorvane", when, "window", 1), dir / "quorvane-2026-12-03-09-05-07-window.png");
}
