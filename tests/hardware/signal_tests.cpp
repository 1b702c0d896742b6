// SIGINT, SIGTERM and SIGHUP end the real program even while it is busy without waiting for a retrace,
// and a quit in the middle of a scene exits cleanly (the windowed run, where signals and the close
// button meet the waits, is tests/window/signals_xvfb_test.py).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "SOURCE/banner.h"
#include "hardware/machine.h"
#include "hardware/backend.h"
#include "hardware/exitsteps.h"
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

// Sends `signal` to `pid` once `ready()` holds (or 30 s have passed) and a moment more has, and
// returns its wait status as waitUntil does, 10 s after the signal at most.
std::optional<int> signalWhen(pid_t pid, int signal, const std::function<bool()>& ready) {
  const auto started = std::chrono::steady_clock::now();
  while (!ready() && std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (::kill(pid, signal) != 0) return std::nullopt;
  return waitUntil(pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

}  // namespace

// Without a font the crawl reads its story through without waiting for a single frame, so the
// machine never reaches a wait at which to quit; here the story is 64 GiB of NULs (a sparse
// file), minutes of reading. A signal must end the run all the same, with its status, and the
// GIF and the video being recorded leave no temporary file behind. SIGHUP (the terminal closed) is one of
// them.
TEST(Signal, ProgramASignalEndsARunBusyWithoutWaiting) {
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
    const auto status = signalWhen(pid, sig, [&] { return readFile(dir.path() / "out") == kBanner; });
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

// A signal while the run waits to open a video's FIFO (no reader yet) interrupts the open: the
// run is refused, with the signal's status and no message, and the GIF made before it is
// discarded, the earlier one kept.
TEST(Signal, ProgramASignalDuringAFifosOpenEndsTheRunWithItsStatusAndKeepsEarlierFiles) {
  TempDir dir;
  const auto gif = dir.write("keep.gif", "precious\n");
  const auto fifo = dir.path() / "run.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t pid = start({"--headless", "--gif", gif.string(), "--video", fifo.string()}, dir.path() / "out",
                          dir.path() / "err");
  ASSERT_GT(pid, 0);
  // The GIF's temporary is made before the video's open blocks.
  const auto status = signalWhen(
      pid, SIGTERM, [&] { return std::distance(std::filesystem::directory_iterator(dir.path()), {}) == 5; });
  ASSERT_TRUE(status) << "still running 10 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM) << "wait status " << *status;
  EXPECT_EQ(readFile(dir.path() / "err"), "");
  EXPECT_EQ(readFile(gif), "precious\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);  // keep.gif run.mp4 out err
}

// A quit asked for in the middle of the crawl (as a signal or the window's close button asks)
// ends the process there, with the story file still open, through exit() and the steps of the
// end; the sanitizer build's leak check at that exit must find nothing, which would
// change the status.
TEST(SignalDeathTest, QuitAQuitInTheMiddleOfTheCrawlExitsWithItsStatus) {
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
TEST(SignalDeathTest, QuitTheShutdownAtExitComesBeforeWhatTheRunMadeIsDestroyed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto fatalError = [] {
    (void)pc::Machine::get();  // the machine is built first (the game's globals reach it)
    static const MadeByTheRun run;
    pc::Machine::get().powerOn(std::make_unique<LooksAtTheRunWhenItEnds>(run));
    std::exit(1);
  };
  EXPECT_EXIT(fatalError(), ::testing::ExitedWithCode(1), "ended with 1, what the run made still there");
}

namespace {

const char* kindName(pc::ExitCause::Kind kind) {
  switch (kind) {
    case pc::ExitCause::Kind::Normal: return "normal";
    case pc::ExitCause::Kind::Error: return "error";
    case pc::ExitCause::Kind::Signal: return "signal";
  }
  return "?";
}

// A backend that says when the machine's shutdown tells it the program ended.
class SaysWhenItEnds : public pc::Backend {
 public:
  std::uint64_t waitForRetrace(pc::Machine&, std::uint64_t retrace, bool) override { return retrace; }
  void present(const pc::Machine&, bool) override {}
  void waitForKey(pc::Machine&) override {}
  void programEnded(pc::Machine&, int status, bool) override { std::fprintf(stderr, "machine ended with %d\n", status); }
};

void say(const char* step, const pc::ExitCause& cause) {
  std::fprintf(stderr, "%s: %d %s\n", step, cause.status, kindName(cause.kind));
}

void onTerm(int signal) {
  pc::exitSignalled(signal);
  pc::Machine::requestQuit(128 + signal);
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);

// However the process ends, the steps of the end run once, in the order of their list and not in
// the order they were set, each told the status and how the process ends: main's return (the
// C library's exit, which comes through the exit handler), the program's exit() (status 0, or
// 1 for its fatal error), and a signal's quit at the next wait.
TEST(SignalDeathTest, QuitTheStepsOfTheEndRunOnceInTheirOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* how;
    int status;
    const char* kind;
    void (*end)();
  } cases[] = {
      {"main returns", 0, "normal", [] { __real_exit(0); }},
      {"exit(0)", 0, "normal", [] { std::exit(0); }},
      {"a fatal error", 1, "error", [] { std::exit(1); }},
      {"SIGTERM", 143, "signal",
       [] {
         ::signal(SIGTERM, onTerm);
         ::raise(SIGTERM);
         for (int i = 0; i < 4; ++i) (void)pc::Machine::get().in(pc::kInputStatus1);  // a wait for a retrace
         std::_Exit(99);  // not reached
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const auto ending = [&c] {
      pc::setExitStep(pc::ExitStep::TellDataFolder, [](const pc::ExitCause& cause) { say("data folder", cause); });
      pc::Machine::get().powerOn(std::make_unique<SaysWhenItEnds>());
      pc::setExitStep(pc::ExitStep::StopQuitGrace, [](const pc::ExitCause& cause) { say("grace", cause); });
      c.end();
    };
    const std::string status = std::to_string(c.status);
    const std::string told = status + " " + c.kind + "\n";
    EXPECT_EXIT(ending(), ::testing::ExitedWithCode(c.status),
                "^grace: " + told + "data folder: " + told + "machine ended with " + status + "\n$");
  }
}
