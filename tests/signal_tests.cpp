// SIGINT, SIGTERM and SIGHUP end the real program even while it is busy without waiting for a retrace,
// and a quit in the middle of a scene exits cleanly (the windowed run, where signals and the close
// button meet the waits, is tests/signals_xvfb_test.py).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "SOURCE/banner.h"
#include "hardware/machine.h"
#include "hardware/backend.h"
#include "support.h"

using testing_support::TempDir;

void pc_main();

extern char** environ;

namespace {

const std::string kBanner = BANNER;

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The program started with `args`, standard output into `out`, standard error into `err`.
pid_t start(const std::vector<std::string>& args, const std::filesystem::path& out, const std::filesystem::path& err) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all{QUORVANE_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, QUORVANE_EXE, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  return error == 0 ? pid : -1;
}

// The wait status of `pid` once it has ended, or nothing when it is still running at `deadline`
// (it is killed then).
std::optional<int> waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

}  // namespace

// Without a font the crawl reads its story through without waiting for a single frame, so the
// machine never reaches a wait at which to quit; here the story is 64 GiB of NULs (a sparse
// file), minutes of reading. A signal must end the run all the same, with its status, and the
// GIF and the video being recorded leave no temporary file behind. SIGHUP (the terminal closed) is one of
// them.
TEST(Program, ASignalEndsARunBusyWithoutWaiting) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    const auto story = dir.write("data/misc/stryline", "");
    std::filesystem::resize_file(story, 64ull << 30);
    std::filesystem::create_directory(dir.path() / "gif");
    const pid_t pid =
        start({"--headless", "--data", (dir.path() / "data").string(), "--gif", (dir.path() / "gif/run.gif").string(),
               "--video", (dir.path() / "gif/run.mp4").string()},
              dir.path() / "out", dir.path() / "err");
    ASSERT_GT(pid, 0);
    // The banner is out before the crawl begins; then the program reads.
    const auto started = std::chrono::steady_clock::now();
    while (readFile(dir.path() / "out") != kBanner &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::kill(pid, sig), 0);
    const auto status = waitUntil(pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(status) << "still running 10 s after the signal";
    // Ended by the signal itself: the shell shows 128 + its number, as after a clean quit.
    EXPECT_TRUE((WIFSIGNALED(*status) && WTERMSIG(*status) == sig) ||
                (WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + sig))
        << "wait status " << *status;
    EXPECT_EQ(readFile(dir.path() / "out"), kBanner);
    EXPECT_EQ(readFile(dir.path() / "err"), "");
    // A quit at a wait (still in the banner's fade, on a slow build) completes the GIF; the
    // grace leaves none: never a temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "gif"))
      EXPECT_TRUE(entry.path().filename() == "run.gif" || entry.path().filename() == "run.mp4")
          << entry.path().filename() << " left behind";
  }
}

// A quit asked for in the middle of the crawl (as a signal or the window's close button asks)
// ends the process there, with the story file still open, through exit() and the machine's
// atexit handler; the sanitizer build's leak check at that exit must find nothing, which would
// change the status.
TEST(QuitDeathTest, AQuitInTheMiddleOfTheCrawlExitsWithItsStatus) {
  TempDir dir;
  std::filesystem::copy(QUORVANE_SOURCE_DATA_DIR, dir.path(), std::filesystem::copy_options::recursive);
  testing_support::UseDataDir use(dir.path());
  const std::string console = (dir.path() / "console.txt").string();
  const auto playUntilQuit = [&console] {
    const int file = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 1);  // the banner
    testing_support::freshMachine();
    testing_support::onRetrace([](const pc::Machine& m) {
      if (m.counters().retraces == 64 + 100) pc::Machine::requestQuit(130);  // the crawl's 100th frame
    });
    pc_main();
  };
  EXPECT_EXIT((playUntilQuit(), std::exit(0)), ::testing::ExitedWithCode(130), "");
}

namespace {

// Something a run makes before it powers the machine on (the program's description is such a
// static), and a backend that looks at it when the program has ended.
bool runMadeDestroyed = false;
struct MadeByTheRun {
  ~MadeByTheRun() { runMadeDestroyed = true; }
};

class LooksAtTheRunWhenItEnds : public pc::Backend {
 public:
  explicit LooksAtTheRunWhenItEnds(const MadeByTheRun&) {}
  std::uint64_t waitForRetrace(pc::Machine&, std::uint64_t retrace, bool) override { return retrace; }
  void present(const pc::Machine&, bool) override {}
  void waitForKey(pc::Machine&) override {}
  void programEnded(pc::Machine&, int status, bool) override {
    std::fprintf(stderr, "ended with %d, what the run made %s\n", status,
                 runMadeDestroyed ? "destroyed" : "still there");
  }
};

}  // namespace

// exit() from inside the program (a fatal error) shuts the machine down before anything that the
// run made before the machine was powered on is destroyed: the window's held final screen still
// reads the program's description and settings. The child starts afresh (no earlier power-on).
TEST(QuitDeathTest, TheShutdownAtExitComesBeforeWhatTheRunMadeIsDestroyed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto fatalError = [] {
    (void)pc::Machine::get();  // the machine is built first (the game's globals reach it)
    static const MadeByTheRun run;
    pc::Machine::get().powerOn(std::make_unique<LooksAtTheRunWhenItEnds>(run));
    std::exit(1);
  };
  EXPECT_EXIT(fatalError(), ::testing::ExitedWithCode(1), "ended with 1, what the run made still there");
}
