// How the program and the tools meet what they are run with: closed standard streams, a reader
// of standard output that went away, outputs that are links, FIFOs, long names or on a full
// disk, links planted among the frames, a current directory deeper than PATH_MAX.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "SOURCE/banner.h"
#include "files/output.h"
#include "h/video.h"
#include "frames/frames.h"
#include "support.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A program started as the test says: `argv` (its first the executable), the descriptors in
// `closed` (of 0, 1 and 2) left closed, standard output to `out` when given, and the current
// directory reached by going into each of `cwdSteps` in turn (so that it may be deeper than one
// chdir can name), made on the way when `makeSteps`.
struct Launch {
  std::vector<std::string> argv;
  std::set<int> closed = {};
  int out = -1;
  std::vector<std::string> cwdSteps = {};
  bool makeSteps = false;
};
struct Ended {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out, err;
};

Ended launch(const Launch& how) {
  TempDir capture;
  const std::string outFile = (capture.path() / "out").string(), errFile = (capture.path() / "err").string();
  std::vector<char*> argv;
  std::vector<std::string> args = how.argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on. The streams are opened above them first, so
    // that none takes the number of one meant to stay closed.
    const char* files[3] = {"/dev/null", outFile.c_str(), errFile.c_str()};
    const int flags[3] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_TRUNC};
    int streams[3];
    for (int fd = 0; fd <= 2; ++fd) {
      const int opened = fd == 1 && how.out >= 0 ? ::dup(how.out) : ::open(files[fd], flags[fd], 0644);
      streams[fd] = ::fcntl(opened, F_DUPFD, 10);
      if (opened < 0 || streams[fd] < 0) ::_exit(126);
      ::close(opened);
    }
    for (int fd = 0; fd <= 2; ++fd) {
      if (how.closed.count(fd))
        ::close(fd);
      else if (::dup2(streams[fd], fd) != fd)
        ::_exit(126);
      ::close(streams[fd]);
    }
    if (how.out > 2) ::close(how.out);
    for (const std::string& step : how.cwdSteps)
      if ((how.makeSteps && ::mkdir(step.c_str(), 0755) != 0 && errno != EEXIST) || ::chdir(step.c_str()) != 0)
        ::_exit(125);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Ended ended;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return ended;
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ended.out = readFile(outFile);
  ended.err = readFile(errFile);
  return ended;
}

// `how` launched while the FIFO `fifo` is read into `carried`, until the program has ended (a
// FIFO replaced by a file would never be opened for writing).
Ended launchReadingFifo(const Launch& how, const fs::path& fifo, std::string& carried) {
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) {
    ADD_FAILURE() << "cannot open " << fifo << ": " << std::strerror(errno);
    return {};
  }
  auto writing = std::async(std::launch::async, [&] { return launch(how); });
  for (bool ended = false;;) {
    char buffer[65536];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    if (got > 0) {
      carried.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (ended) break;
    ended = writing.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
  }
  ::close(reader);
  return writing.get();
}

const fs::path kData = QUORVANE_SOURCE_DATA_DIR;

// Each program that writes a file, with its command line for writing `out`.
struct Writer {
  const char* name;
  std::function<std::vector<std::string>(const std::string& out)> argv;
  int failure;  // its status when the write fails
};
std::vector<Writer> writers() {
  std::vector<Writer> all{
      {"quorvane --gif",
       [](const std::string& out) {
         return std::vector<std::string>{QUORVANE_EXE, "--headless", "--gif", out};
       },
       2},
  };
#ifdef QUORVANE_PCX_TOOL
  all.push_back(
      {"quorvane-pcx topng",
       [](const std::string& out) {
         return std::vector<std::string>{QUORVANE_PCX_TOOL, "topng", (kData / "graphics/title.pcx").string(), out};
       },
       1});
#endif
#ifdef QUORVANE_FONT_EXE
  all.push_back({"quorvane-font compile",
                 [](const std::string& out) {
                   return std::vector<std::string>{QUORVANE_FONT_EXE, "compile",
                                                   (kData.parent_path() / "data-src/fonts/6x9.bdf").string(), out};
                 },
                 1});
  all.push_back(
      {"quorvane-font specimen",
       [](const std::string& out) {
         return std::vector<std::string>{QUORVANE_FONT_EXE, "specimen", (kData / "FONTS/basic9.fnt").string(), out};
       },
       1});
#endif
  return all;
}

// What `writer` writes into a new plain file.
std::string reference(const Writer& writer) {
  TempDir dir;
  const auto file = dir.path() / "plain";
  const Ended ended = launch({writer.argv(file.string())});
  EXPECT_EQ(ended.status, 0) << writer.name << ": " << ended.err;
  return readFile(file);
}

}  // namespace

// With a standard stream closed, the first file the process opened took its descriptor: the
// banner went into the GIF, a window's X connection became standard output. Each is given
// /dev/null at start, and the outputs are what a run with open streams writes.
TEST(Outputs, StandardStreamsAClosedOneIsNeverTakenByAFile) {
  for (const Writer& writer : writers()) {
    const std::string expected = reference(writer);
    ASSERT_FALSE(expected.empty()) << writer.name;
    for (const std::set<int>& closed : {std::set<int>{1}, std::set<int>{2}, std::set<int>{0, 1, 2}}) {
      SCOPED_TRACE(std::string(writer.name) + ", closed: " + std::to_string(*closed.begin()) + "...");
      TempDir dir;
      const auto file = dir.path() / "out";
      const Ended ended = launch({writer.argv(file.string()), closed});
      EXPECT_EQ(ended.status, 0);
      EXPECT_TRUE(readFile(file) == expected) << "the output differs from a run with its streams open";
    }
  }
}

// Standard error closed in a run that warns while its output is open: the program's data
// without the title picture, so that the run ends with its fatal error and names the data folder
// on standard error before the GIF is finished. A FIFO is opened as it is, with no folder's
// descriptor before it: had standard error not been given /dev/null, the FIFO would have been
// descriptor 2 and the line would have gone into the GIF.
TEST(Outputs, StandardStreamsAWarningWithStandardErrorClosedGoesIntoNoOutput) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::copy(kData, data, fs::copy_options::recursive);
  fs::remove(data / "graphics/title.pcx");
  const auto argv = [&](const fs::path& out) {
    return std::vector<std::string>{QUORVANE_EXE, "--headless", "--data", data.string(), "--gif", out.string()};
  };
  const std::string said = BANNER "loadpcxpix();\nError: Could not open graphics\\title.pcx for read\n";
  const Ended reference = launch({argv(dir.path() / "reference.gif")});
  ASSERT_EQ(reference.status, 1);
  ASSERT_EQ(reference.out, said);
  ASSERT_EQ(reference.err, "quorvane: the data folder read was " + data.string() + " (named by --data)\n");
  const std::string expected = readFile(dir.path() / "reference.gif");
  ASSERT_GT(testing_support::readGif(dir.path() / "reference.gif", [](const auto&) {}).frames, 100);

  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  for (const std::set<int>& closed : {std::set<int>{2}, std::set<int>{0, 1, 2}}) {
    for (const char* name : {"fifo", "plain.gif"}) {
      SCOPED_TRACE(std::string(name) + (closed.size() == 1 ? ", standard error closed" : ", all three closed"));
      const Launch how{argv(dir.path() / name), closed};
      const bool fifo = std::string(name) == "fifo";
      std::string written;
      const Ended ended = fifo ? launchReadingFifo(how, dir.path() / name, written) : launch(how);
      if (!fifo) written = readFile(dir.path() / name);
      EXPECT_EQ(ended.status, 1);
      EXPECT_EQ(ended.out, closed.count(1) ? "" : said);
      EXPECT_EQ(written.size(), expected.size());
      EXPECT_TRUE(written == expected) << "the GIF differs from the one written with standard error open";
    }
  }
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"data", "fifo", "plain.gif", "reference.gif"}));
}

// Standard output a pipe whose reader has gone: the banner's write fails, and the run goes on
// as if it had not (SIGPIPE used to end it, leaving the GIF's temporary file).
TEST(Outputs, StandardStreamsAReaderThatWentAwayChangesNothing) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);
  TempDir dir;
  const Ended ended =
      launch({{QUORVANE_EXE, "--headless", "--gif", (dir.path() / "run.gif").string()}, {}, pipeFds[1]});
  ::close(pipeFds[1]);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"run.gif"});
  EXPECT_GT(testing_support::readGif(dir.path() / "run.gif", [](const auto&) {}).frames, 100);
}

// Every output takes the place of its name only when it is complete, and only there: a link is
// written through (a dangling one too) and stays a link, a FIFO is written into and stays a
// FIFO, a name of 255 bytes is taken as it is, and an earlier file keeps its permissions.
TEST(Outputs, GoThroughLinksIntoFifosAndUnderTheLongestNames) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    const std::string expected = reference(writer);
    TempDir dir;
    const fs::path d = dir.path();
    fs::create_directories(d / "elsewhere");
    dir.write("elsewhere/target", "earlier");
    fs::permissions(d / "elsewhere/target", fs::perms(0640));
    fs::create_symlink("elsewhere/target", d / "link");
    fs::create_symlink("link", d / "link-to-link");
    fs::create_symlink("elsewhere/new", d / "dangling");
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    const std::string longest(255, 'n');

    for (const char* name : {"link-to-link", "dangling"}) {
      const Ended ended = launch({writer.argv((d / name).string())});
      EXPECT_EQ(ended.status, 0) << name << ": " << ended.err;
      EXPECT_TRUE(fs::is_symlink(d / name)) << name;
    }
    EXPECT_TRUE(readFile(d / "elsewhere/target") == expected);
    EXPECT_EQ(fs::status(d / "elsewhere/target").permissions(), fs::perms(0640));
    EXPECT_TRUE(readFile(d / "elsewhere/new") == expected);

    std::string fromFifo;
    const Ended intoFifo = launchReadingFifo({writer.argv((d / "fifo").string())}, d / "fifo", fromFifo);
    EXPECT_EQ(intoFifo.status, 0) << intoFifo.err;
    EXPECT_TRUE(fs::is_fifo(d / "fifo"));
    EXPECT_TRUE(fromFifo == expected) << "the FIFO carried " << fromFifo.size() << " bytes";

    const Ended underLongName = launch({writer.argv((d / longest).string())});
    EXPECT_EQ(underLongName.status, 0) << underLongName.err;
    EXPECT_TRUE(readFile(d / longest) == expected);

    // Nothing else was made: no temporary left, no link replaced.
    EXPECT_EQ(names(d), (std::vector<std::string>{"dangling", "elsewhere", "fifo", "link", "link-to-link", longest}));
  }
}

// On a full disk (a small tmpfs) every writer fails with the reason, leaves the file it was to
// replace as it was and no temporary beside it (the font tool wrote its files in place, and a
// full disk left a truncated font that the game then loaded).
namespace {
// A 256 KiB tmpfs mounted at `at` while it lasts; `mounted` says whether it could be.
struct SmallDisk {
  explicit SmallDisk(const fs::path& where) : at(where) {
    fs::create_directory(at);
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=256k") == 0;
    if (!mounted) why = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
  fs::path at;
  bool mounted = false;
  std::string why;
};
}  // namespace

TEST(Outputs, AFullDiskLeavesTheEarlierFileAsItWas) {
  TempDir dir;
  const fs::path disk = dir.path() / "disk";
  const SmallDisk small(disk);
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.why;
  const std::vector<Writer> all = writers();
  for (std::size_t i = 0; i < all.size(); ++i) dir.write("disk/earlier" + std::to_string(i), "earlier");
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
  }
  const std::vector<std::string> before = names(disk);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    const std::string file = (disk / ("earlier" + std::to_string(i))).string();
    const Ended ended = launch({all[i].argv(file)});
    EXPECT_EQ(ended.status, all[i].failure);
    EXPECT_NE(ended.err.find("cannot write " + file + ": No space left on device\n"), std::string::npos) << ended.err;
    EXPECT_EQ(readFile(file), "earlier");
    EXPECT_EQ(names(disk), before);
  }
}

#ifdef QUORVANE_FAILIO
// The file finished on a disk that fails at the end (fsync or close of the temporary says EIO):
// each writer fails with the reason, the earlier file stays as it was (it is never renamed
// over), and no temporary is left. A temporary's name taken by another program between the
// choice and the open is no error: another name is tried.
TEST(Outputs, AFailedFsyncOrCloseLeavesTheEarlierFileAndATakenNameIsTriedAgain) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    const auto shimmed = [&](const std::string& fault, const std::string& file) {
      std::vector<std::string> argv = {"/usr/bin/env", std::string("LD_PRELOAD=") + QUORVANE_FAILIO,
                                       "QUORVANE_FAIL_IO=" + fault};
      for (const std::string& arg : writer.argv(file)) argv.push_back(arg);
      return launch({argv});
    };
    for (const char* fault : {"fsync", "close"}) {
      SCOPED_TRACE(fault);
      TempDir dir;
      const std::string file = dir.write("earlier", "earlier").string();
      const Ended ended = shimmed(fault, file);
      EXPECT_EQ(ended.status, writer.failure);
      EXPECT_NE(ended.err.find("cannot write " + file + ": Input/output error\n"), std::string::npos) << ended.err;
      EXPECT_TRUE(readFile(file) == "earlier") << "the earlier file was replaced";
      EXPECT_EQ(names(dir.path()), std::vector<std::string>{"earlier"});
    }
    TempDir dir;
    const std::string file = dir.write("earlier", "earlier").string();
    const Ended ended = shimmed("exclusive-once", file);
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_TRUE(readFile(file) == reference(writer)) << "not what the writer writes";
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"earlier"});
  }
}
#endif

// The disk filling up during --frames ends the recording with the reason, and every frame left
// is a whole PNG: the one that did not fit is removed, not left cut short.
TEST(Outputs, FrameRecorderAFullDiskLeavesOnlyWholeFrames) {
  TempDir dir;
  const SmallDisk small(dir.path() / "disk");
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.why;
  const std::string frames = (small.at / "frames").string();
  const Ended ended = launch({{QUORVANE_EXE, "--headless", "--frames", frames}});
  EXPECT_EQ(ended.status, 2);
  EXPECT_NE(ended.err.find(": No space left on device\n"), std::string::npos) << ended.err;
  const std::vector<std::string> left = names(frames);
  ASSERT_FALSE(left.empty());
  for (std::size_t i = 0; i < left.size(); ++i) {
    EXPECT_EQ(left[i], pc::FrameRecorder::frameName(i));
    EXPECT_NO_THROW(testing_support::readPng(fs::path(frames) / left[i])) << left[i];
  }
}

// A link planted among the frames, to a file outside the folder or to none, is not followed:
// the recording stops there with an error, and nothing outside the folder is touched.
TEST(Outputs, FrameRecorderFollowsNoLinkPlantedAmongTheFrames) {
  for (const char* target : {"../victim.txt", "../created.txt"}) {
    SCOPED_TRACE(target);
    TempDir dir;
    dir.write("victim.txt", "victim");
    fs::create_directory(dir.path() / "frames");
    fs::create_symlink(target, dir.path() / "frames/000005.png");
    const std::string frames = (dir.path() / "frames").string();
    const Ended ended = launch({{QUORVANE_EXE, "--headless", "--frames", frames}});
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err, "quorvane: cannot write " + frames + "/000005.png: it is a symbolic link\n");
    EXPECT_EQ(readFile(dir.path() / "victim.txt"), "victim");
    EXPECT_FALSE(fs::exists(dir.path() / "created.txt"));
    EXPECT_EQ(names(dir.path() / "frames"), (std::vector<std::string>{"000000.png", "000001.png", "000002.png",
                                                                      "000003.png", "000004.png", "000005.png"}));
  }
}

// Frame names have six digits, so that they sort as the frames come: the frame after the last
// number is an error that ends the recording (at 1,000,000 frames, 3 h 57 min of the run).
TEST(Outputs, FrameRecorderStopsAfterItsLastNumber) {
  EXPECT_EQ(pc::FrameRecorder::kMostFrames, 1'000'000u);
  EXPECT_EQ(pc::FrameRecorder::frameName(pc::FrameRecorder::kMostFrames - 1), "999999.png");
  pc::Machine& m = testing_support::freshMachine();
  TempDir dir;
  std::vector<std::string> errors;
  m.addObserver(std::make_shared<pc::FrameRecorder>(
      dir.path(), [&](const std::string& e) { errors.push_back(e); }, 3));
  for (int i = 0; i < 5; ++i) waitretrace();
  m.shutdown();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "cannot write into " + dir.path().string() +
                           ": a recording holds at most 3 frames (000000.png to 000002.png)");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"000000.png", "000001.png", "000002.png"}));
}

// A current directory whose path is longer than PATH_MAX exists all the same: the error says
// what the system said.
TEST(Outputs, ProgramACurrentDirectoryDeeperThanPathMaxIsNotCalledMissing) {
  TempDir dir;
  const std::string step(200, 'd');
  Launch how{{QUORVANE_EXE, "--headless", "--data", "."}};
  how.cwdSteps.push_back(dir.path().string());
  how.cwdSteps.insert(how.cwdSteps.end(), 25, step);  // 5,000 bytes and more
  how.makeSteps = true;
  const Ended ended = launch(how);
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.err, "quorvane: data directory '.' cannot be reached: File name too long\n");
  // A tree too deep for a path is removed from inside.
  Launch remove{{"/bin/rm", "-rf", step}};
  remove.cwdSteps = {dir.path().string()};
  EXPECT_EQ(launch(remove).status, 0);
}

// A FIFO or device is opened by the name given, through a link that leads to no path: as
// /dev/stdout is /proc/self/fd/1, which reads "pipe:[N]" when standard output is a pipe (the
// writer looked for a folder "/proc/self/fd/pipe:[N]" and said "No such file or directory").
TEST(Outputs, ALinkToAPipeThatLeadsToNoPathIsWrittenDirectly) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string link = "/proc/self/fd/" + std::to_string(ends[1]);
  {
    pc::outfile::Output out(link);
    EXPECT_TRUE(out.direct());
    const std::uint8_t bytes[] = {'G', 'I', 'F'};
    out.write(bytes);
    out.commit();
  }
  ::close(ends[1]);
  char read[8] = {};
  EXPECT_EQ(::read(ends[0], read, sizeof read), 3);
  EXPECT_STREQ(read, "GIF");
  ::close(ends[0]);
}

// Two names of one file are one identity (through a link, `..`, an existing file or not), and
// two files are two.
TEST(Outputs, TheIdentityOfAFileIsThatOfItsNames) {
  TempDir dir;
  const fs::path d = dir.path();
  dir.write("there", "x");
  fs::create_directory(d / "sub");
  fs::create_symlink("there", d / "link");
  using pc::outfile::identify;
  EXPECT_EQ(identify(d / "there"), identify(d / "link"));
  EXPECT_EQ(identify(d / "there"), identify(d / "sub/../there"));
  EXPECT_EQ(identify(d / "new"), identify(d / "sub/../new"));
  EXPECT_EQ(identify(d / "sub/new"), identify(d / "sub/./new"));
  EXPECT_FALSE(identify(d / "there") == identify(d / "new"));
  EXPECT_FALSE(identify(d / "new") == identify(d / "sub/new"));
}
