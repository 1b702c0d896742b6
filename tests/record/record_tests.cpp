// Recording the run: PNG frames, the animated GIF, screenshots.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>

#include <gtest/gtest.h>

#include "files/output.h"
#include "h/video.h"
#include "frames/frames.h"
#include "gif/gif.h"
#include "record/screenshot.h"
#include "display/screen.h"
#include "hardware/backend.h"
#include "support.h"

using testing_support::freshMachine;
using testing_support::readGif;
using testing_support::readPng;
using testing_support::runProgram;
using testing_support::TempDir;

void pc_main();

namespace {

std::vector<std::uint8_t> dacAsPng(const pc::Machine& m) {
  std::vector<std::uint8_t> out;
  for (const auto& e : m.dac().entries())
    for (std::uint8_t c : e) out.push_back(pc::dacTo8(c));
  return out;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> flatten(const std::vector<std::array<std::uint8_t, 3>>& palette) {
  std::vector<std::uint8_t> out;
  for (const auto& e : palette) out.insert(out.end(), e.begin(), e.end());
  return out;
}

// The screen as the frame recorder must show it, taken straight from the machine.
struct Seen {
  std::uint8_t mode;
  std::vector<std::uint8_t> frame;
  std::vector<std::uint8_t> dac;
  std::vector<std::uint8_t> textRgb;
};
Seen see(const pc::Machine& m) {
  Seen s{m.mode(), {m.frame().begin(), m.frame().end()}, dacAsPng(m), {}};
  if (m.mode() != pc::kModeGraphics) {
    pc::Picture image;
    pc::renderScreen(m, image);
    s.textRgb = image.pixels;
  }
  return s;
}

const auto ignoreErrors = [](const std::string&) {};

}  // namespace

TEST(Record, PngAMode13hFrameIsAn8BitPalettePngWithTheDacAsItsPalette) {
  pc::Machine& m = freshMachine();
  setvideomode(0x13);
  putpixel(0, 0, 5);
  putpixel(319, 199, 255);
  putpixel(100, 50, 157);
  setpal(5, 63, 1, 32);
  setpal(255, 0, 63, 0);
  TempDir dir;
  pc::writePng(pc::capturePicture(m), dir.path() / "f.png");
  const auto png = readPng(dir.path() / "f.png");
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 200);
  EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bitDepth, 8);
  ASSERT_EQ(png.palette.size(), 256u);
  EXPECT_EQ(png.palette[5], (std::array<std::uint8_t, 3>{255, 4, 130}));  // (v << 2) | (v >> 4): 63 is 255
  EXPECT_EQ(flatten(png.palette), dacAsPng(m));
  EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), m.frame().begin(), m.frame().end()));
}

TEST(Record, PngATextModeFrameIsAnRgbPngOfTheScreenAsTheWindowDrawsIt) {
  pc::Machine& m = freshMachine();
  dosprintf("Hello, text mode\n");
  TempDir dir;
  pc::writePng(pc::capturePicture(m), dir.path() / "t.png", pc::PngSpeed::Fast);
  const auto png = readPng(dir.path() / "t.png");
  pc::Picture expected;
  pc::renderScreen(m, expected);
  EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(png.width, expected.width);
  EXPECT_EQ(png.height, expected.height);
  EXPECT_EQ(png.pixels, expected.pixels);
}

TEST(Record, PngAFailedWriteIsAClearErrorAndLeavesNoFileBehind) {
  freshMachine();
  const pc::Picture picture = pc::capturePicture(pc::Machine::get());
  TempDir dir;
  // A full device (one of the test's own): the write fails, and the device is written directly,
  // not replaced by a file or removed.
  std::string whyNot;
  const auto full = testing_support::makeFullDevice(dir, "full", whyNot);
  if (full.empty()) {
    std::cout << "[ SKIPPED  ] the full device's row: " << whyNot << "\n";
  } else {
    try {
      pc::writePng(picture, full);
      ADD_FAILURE() << "writing to a full device succeeded";
    } catch (const pc::Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot write " + full.string() + ": No space left on device", 0), 0u)
          << e.what();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary beside it
  }
  // A folder that does not exist.
  EXPECT_THROW(pc::writePng(picture, dir.path() / "no" / "x.png"), pc::Error);
  // A picture whose size does not match its pixels is refused, not read past its end.
  pc::Picture bad = picture;
  bad.pixels.resize(10);
  EXPECT_THROW(pc::writePng(bad, dir.path() / "bad.png"), pc::Error);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.png"));
}

// Each screenshot takes the first free number; a name in use, a dangling link among them, is
// passed over and left as it was (the link is not followed out of the folder).
TEST(Record, ScreenshotSavesTheScreenUnderTheFirstFreeNumberAndFollowsNoLink) {
  pc::Machine& m = freshMachine();
  setvideomode(0x13);
  putpixel(7, 7, 40);
  TempDir dir;
  const auto folder = dir.path() / "shots";
  std::filesystem::create_directory(folder);
  const auto numbered = [&](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "quorvane-%04d.png", n);
    return folder / name;
  };
  EXPECT_EQ(pc::saveScreenshot(m, numbered), folder / "quorvane-0001.png");
  std::filesystem::create_symlink("../victim", folder / "quorvane-0002.png");
  dir.write("shots/quorvane-0003.png", "mine");
  EXPECT_EQ(pc::saveScreenshot(m, numbered), folder / "quorvane-0004.png");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "victim"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "quorvane-0002.png"));
  EXPECT_EQ(readFile(folder / "quorvane-0003.png"), "mine");
  for (const char* name : {"quorvane-0001.png", "quorvane-0004.png"}) {
    const auto png = readPng(folder / name);
    EXPECT_EQ(png.pixels[7 * 320 + 7], 40);
    EXPECT_EQ(flatten(png.palette), dacAsPng(m));
  }
}

TEST(Record, FrameRecorderOnePngPerRetraceShowingTheScreenAsTheWaitReturns) {
  pc::Machine& m = freshMachine();
  TempDir dir;
  const auto framesDir = dir.path() / "made" / "frames";
  std::vector<Seen> seen;
  m.addObserver(std::make_shared<pc::FrameRecorder>(framesDir, ignoreErrors));
  testing_support::onRetrace([&](const pc::Machine& mm) { seen.push_back(see(mm)); });
  // Frames of an earlier, longer run: those that follow on in the numbering go, a lone later
  // one and other files stay.
  dir.write("made/frames/000004.png", "old");
  dir.write("made/frames/000005.png", "old");
  dir.write("made/frames/000009.png", "old");
  dir.write("made/frames/notes.txt", "mine");

  dosprintf("banner\n");
  waitretrace();
  setvideomode(0x13);
  putpixel(1, 1, 9);
  waitretrace();
  setpal(9, 10, 20, 30);
  waitretrace();
  putpixel(2, 2, 9);
  waitretrace();
  m.shutdown();

  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto png = readPng(framesDir / pc::FrameRecorder::frameName(i));
    if (seen[i].mode == pc::kModeGraphics) {
      EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE) << i;
      EXPECT_EQ(png.pixels, seen[i].frame) << i;
      EXPECT_EQ(flatten(png.palette), seen[i].dac) << i;
    } else {
      EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB) << i;
      EXPECT_EQ(png.pixels, seen[i].textRgb) << i;
    }
  }
  EXPECT_EQ(readPng(framesDir / "000002.png").palette[9], (std::array<std::uint8_t, 3>{40, 81, 121}));
  EXPECT_FALSE(std::filesystem::exists(framesDir / "000004.png"));
  EXPECT_FALSE(std::filesystem::exists(framesDir / "000005.png"));
  EXPECT_TRUE(std::filesystem::exists(framesDir / "000009.png"));
  EXPECT_TRUE(std::filesystem::exists(framesDir / "notes.txt"));
}

// A recorder of retraces alone (the frames) shows at the retrace after a key wait what the
// program drew before it, though the key wait's look saw it first.
TEST(Record, FrameRecorderAScreenDrawnBeforeAKeyWaitIsTheFrameOfTheNextRetrace) {
  pc::Machine& m = freshMachine();
  TempDir dir;
  m.addObserver(std::make_shared<pc::FrameRecorder>(dir.path(), ignoreErrors));
  setvideomode(0x13);
  waitretrace();
  putpixel(5, 5, 9);
  EXPECT_EQ(m.getch(), '\r');
  waitretrace();
  m.shutdown();
  const auto before = readPng(dir.path() / pc::FrameRecorder::frameName(0));
  const auto after = readPng(dir.path() / pc::FrameRecorder::frameName(1));
  EXPECT_EQ(before.pixels[5 * 320 + 5], 0);
  EXPECT_EQ(after.pixels[5 * 320 + 5], 9);
}

TEST(Record, FrameRecorderAFolderThatCannotBeMadeIsRefusedAtOnce) {
  freshMachine();
  TempDir dir;
  const auto file = dir.write("plain", "x");
  for (const auto& bad : {file / "frames", file}) {
    try {
      pc::FrameRecorder recorder(bad, ignoreErrors);
      ADD_FAILURE() << bad;
    } catch (const pc::Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot create " + bad.string(), 0), 0u) << e.what();
    }
  }
}

TEST(Record, ProgramRecordingToAPlaceThatCannotBeWrittenFailsBeforeTheRun) {
  TempDir dir;
  const auto file = dir.write("plain", "x");
  const std::string inFile = (file / "frames").string();
  const std::string noDir = (dir.path() / "none" / "x.gif").string();
  const std::string folder = (dir.path() / "folder").string();
  std::filesystem::create_directory(folder);
  const std::string inFileGif = (file / "x.gif").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--headless", "--frames", inFile}, "quorvane: cannot create " + inFile + ": "},
      {{"--headless", "--gif", noDir}, "quorvane: cannot write " + noDir + ": "},
      {{"--headless", "--gif", inFileGif}, "quorvane: cannot write " + inFileGif + ": "},
      {{"--headless", "--gif", folder}, "quorvane: cannot write " + folder + ": it is a directory\n"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A device is written directly, and a full one fails at the GIF's first bytes.
  std::string whyNot;
  const auto full = testing_support::makeFullDevice(dir, "full", whyNot);
  if (full.empty())
    std::cout << "[ SKIPPED  ] the full device's row: " << whyNot << "\n";
  else
    all.push_back({{"--headless", "--gif", full.string()},
                   "quorvane: cannot write " + full.string() + ": No space left on device\n"});
  for (const auto& c : all) {
    const auto run = runProgram(c.args);
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];  // the program never started
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.args[1];
  }
  // Nothing left beside them (no temporary file), the device still a device.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), full.empty() ? 2 : 3);
  struct stat st {};
  EXPECT_TRUE(full.empty() || (::lstat(full.c_str(), &st) == 0 && S_ISCHR(st.st_mode)));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A run refused before it starts, by the last recorder the command line asks for, commits none
// of the recordings already made: an earlier GIF keeps its bytes, an earlier run's frames stay,
// and no temporary is left behind. Each way a video is refused: its name, its module missing,
// a folder that is not there. (A signal during a FIFO's open: tests/hardware/signal_tests.cpp.)
TEST(Record, ProgramARunRefusedAtItsStartKeepsTheEarlierRecordings) {
  TempDir dir;
  const auto gif = dir.write("keep.gif", "precious\n");
  const auto frame = dir.write("frames/000000.png", "old\n");
  const std::filesystem::path exe = QUORVANE_EXE;
  const auto alone = dir.path() / "alone" / exe.filename();  // a copy without the video's module
  std::filesystem::create_directories(alone.parent_path());
  std::filesystem::copy_file(exe, alone);
  const std::string avi = (dir.path() / "run.avi").string(), mp4 = (dir.path() / "run.mp4").string(),
                    nowhere = (dir.path() / "none" / "run.mp4").string();
  const struct {
    const char* how;
    std::filesystem::path exe;
    std::string video, err;
  } cases[] = {
      {"its name", exe, avi, "quorvane: cannot write " + avi + ": a video's name ends in .mp4 or .webm\n"},
      {"no module", alone, mp4, "quorvane: cannot write " + mp4 + ": cannot load the video encoder: "},
      {"no folder", exe, nowhere, "quorvane: cannot write " + nowhere + ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const auto run = testing_support::runExecutable(
        c.exe, {"--headless", "--frames", (dir.path() / "frames").string(), "--gif", gif.string(), "--video", c.video});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(readFile(gif), "precious\n");
    EXPECT_EQ(readFile(frame), "old\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // keep.gif frames alone
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "frames"), {}), 1);
  }
}

// A run that ends before its first retrace (its fatal error at once: --from title without the
// title's picture) has recorded nothing, and commits nothing: the earlier GIF, video and frames
// stay as they were (it left an empty GIF, a video without its index, and no frames).
TEST(Record, ProgramARunEndedBeforeItsFirstFrameKeepsTheEarlierRecordings) {
  TempDir dir;
  std::filesystem::copy(QUORVANE_SOURCE_DATA_DIR, dir.path() / "data", std::filesystem::copy_options::recursive);
  std::filesystem::remove(dir.path() / "data/graphics/title.pcx");
  const auto gif = dir.write("keep.gif", "precious\n");
  const auto video = dir.write("keep.mp4", "precious\n");
  const auto frame = dir.write("frames/000000.png", "old\n");
  const auto run = runProgram({"--headless", "--data", (dir.path() / "data").string(), "--from", "title", "--gif",
                               gif.string(), "--video", video.string(), "--frames", (dir.path() / "frames").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(gif), "precious\n");
  EXPECT_EQ(readFile(video), "precious\n");
  EXPECT_EQ(readFile(frame), "old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);  // no temporary beside them
}

// Two recordings of one file, however it is named, refuse the run (the later one's rename took
// the earlier one's place: the GIF was gone and the run said nothing); the file is kept.
TEST(Record, ProgramTwoRecordingsOfOneFileAreRefused) {
  TempDir dir;
  const auto same = dir.write("same.mp4", "earlier\n");
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_symlink("same.mp4", dir.path() / "link.mp4");
  const std::string d = dir.path().string();
  const struct {
    std::string gif, video;
  } cases[] = {
      {d + "/same.mp4", d + "/same.mp4"},
      {d + "/link.mp4", d + "/sub/../same.mp4"},
      {d + "/new.mp4", d + "/sub/../new.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    const auto run = runProgram({"--headless", "--gif", c.gif, "--video", c.video});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvane: --gif " + c.gif + " and --video " + c.video + " are one file: each recording needs its own\n");
    EXPECT_EQ(readFile(same), "earlier\n");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // same.mp4 link.mp4 sub
}

// A recording's name from the command line reaches standard error as text, never as a
// terminal's codes: a control byte shows as \xHH, a name past 240 characters is cut with "...",
// and an ordinary name (the other tests') shows as it is. Each recorder's message, the files'
// own and the refusal of one file twice.
TEST(Record, ProgramARecordingsNameWithCodesIsShownAsText) {
  TempDir dir;
  const std::string d = dir.path().string(), esc = "\x1b[31m", shown = "\\x1b[31m";
  const std::string longName = d + "/none/" + std::string(300, 'a') + ".gif";
  const auto plain = dir.write("plain", "x");
  std::filesystem::create_directory(dir.path() / ("folder" + esc + ".gif"));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--video", d + "/a" + esc + ".avi"}, "cannot write " + d + "/a" + shown + ".avi: a video's name ends in"},
      {{"--video", d + "/none/a" + esc + ".mp4"}, "cannot write " + d + "/none/a" + shown + ".mp4: No such file"},
      {{"--gif", d + "/folder" + esc + ".gif"}, "cannot write " + d + "/folder" + shown + ".gif: it is a directory\n"},
      {{"--gif", longName}, "cannot write " + longName.substr(0, 240) + "...: No such file"},
      {{"--frames", plain.string() + "/f" + esc}, "cannot create " + plain.string() + "/f" + shown + ": "},
      {{"--gif", d + "/x" + esc + ".mp4", "--video", d + "/x" + esc + ".mp4"},
       "--gif " + d + "/x" + shown + ".mp4 and --video " + d + "/x" + shown + ".mp4 are one file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args{"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = runProgram(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("quorvane: " + c.err, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  }
  // A frame or a screenshot written in place says the same of its name.
  const std::uint8_t byte = 0;
  try {
    pc::outfile::writeInPlace(d + "/none/s" + esc + ".png", std::span(&byte, 1), pc::outfile::Existing::Keep);
    ADD_FAILURE() << "written into a missing folder";
  } catch (const pc::Error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + d + "/none/s" + shown + ".png: No such file or directory");
  }
}

TEST(Record, GifFrameBothModesFillTheLogicalScreen) {
  // Mode 13h: every pixel doubled each way.
  pc::Picture small{320, 200, std::vector<std::uint8_t>(320 * 200), std::vector<pc::Rgb8>(256)};
  for (int i = 0; i < 256; ++i) small.palette[i] = {static_cast<std::uint8_t>(i), 1, 2};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) small.pixels[y * 320 + x] = static_cast<std::uint8_t>(x * 7 + y * 3);
  const auto doubled = pc::gifFrame(small);
  for (int y = 0; y < pc::kGifHeight; ++y)
    for (int x = 0; x < pc::kGifWidth; ++x) ASSERT_EQ(doubled.at(x, y), small.at(x / 2, y / 2)) << x << "," << y;

  // Text: 720x400 in cells of 9x16; the ninth column of each cell is dropped, the others kept.
  pc::Picture text{720, 400, std::vector<std::uint8_t>(720 * 400 * 3), {}};
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 720; ++x) {
      std::uint8_t* p = &text.pixels[(y * 720 + x) * 3];
      if (x % 9 == 8) {
        p[0] = 255;  // red marks the ninth column
      } else {
        p[1] = static_cast<std::uint8_t>(x % 9 * 20);
        p[2] = static_cast<std::uint8_t>((x / 9 + y / 16) % 4 * 50);
      }
    }
  const auto narrowed = pc::gifFrame(text);
  EXPECT_LE(narrowed.palette.size(), 256u);
  for (int y = 0; y < pc::kGifHeight; ++y)
    for (int x = 0; x < pc::kGifWidth; ++x) {
      const int cell = x / 8, column = x % 8;
      ASSERT_EQ(narrowed.at(x, y), text.at(cell * 9 + column, y)) << x << "," << y;
    }

  // An RGB picture of more colours than a GIF frame holds keeps 3-3-2 bits of each.
  pc::Picture rich{64, 64, std::vector<std::uint8_t>(64 * 64 * 3), {}};
  for (int i = 0; i < 64 * 64; ++i) {
    rich.pixels[i * 3] = static_cast<std::uint8_t>(i * 4);
    rich.pixels[i * 3 + 1] = static_cast<std::uint8_t>(i / 16);
    rich.pixels[i * 3 + 2] = static_cast<std::uint8_t>(i * 37);
  }
  const auto reduced = pc::gifFrame(rich);
  EXPECT_LE(reduced.palette.size(), 256u);
  for (int y = 0; y < pc::kGifHeight; y += 7)
    for (int x = 0; x < pc::kGifWidth; x += 5) {
      const pc::Rgb8 source = rich.at(x * 64 / pc::kGifWidth, y * 64 / pc::kGifHeight);
      const pc::Rgb8 kept{static_cast<std::uint8_t>(source.r & 0xE0), static_cast<std::uint8_t>(source.g & 0xE0),
                          static_cast<std::uint8_t>(source.b & 0xC0)};
      ASSERT_EQ(reduced.at(x, y), kept);
    }
}

namespace {

struct GifFrameRecord {
  std::vector<std::uint8_t> screen;
  int delayCs;
};
std::vector<GifFrameRecord> gifFrames(const std::filesystem::path& file, testing_support::GifInfo* info = nullptr) {
  std::vector<GifFrameRecord> frames;
  const auto read = readGif(file, [&](const testing_support::GifFrameSeen& f) {
    frames.push_back({f.screen, f.delayCs});
  });
  if (info) *info = read;
  return frames;
}

// The colour the GIF shows at (x, y) of the logical screen for a 320x200 frame: the pixel doubled.
std::array<std::uint8_t, 3> gifPixel(const GifFrameRecord& f, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * pc::kGifWidth + x) * 3;
  return {f.screen[at], f.screen[at + 1], f.screen[at + 2]};
}

std::uint64_t cs(std::uint64_t retraces) {
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(retraces) * 100.0 / pc::kRetraceHz));
}

}  // namespace

// Each frame shows colour c of the DAC as a whole screen; `shades` gives c per retrace.
TEST(Record, GifRecorderDelaysFollowTheRetraceClockAndShortFramesGiveWayToTheirSuccessors) {
  pc::Machine& m = freshMachine();
  TempDir dir;
  const auto file = dir.path() / "run.gif";
  std::string error;
  auto recorder = std::make_shared<pc::GifRecorder>(file, [&](const std::string& e) { error = e; });
  m.addObserver(recorder);
  setvideomode(0x13);
  // A, B, C one retrace each, then D for 100: on the centisecond clock A (0-1) is too short and
  // gives way to B, B holds 0-3; C (3-4) gives way to D, which holds to the end, 147.
  const unsigned char shades[] = {10, 20, 30, 40};
  for (int i = 0; i < 4; ++i) {
    setpal(0, shades[i], 0, 0);
    waitretrace();
  }
  for (int i = 0; i < 99; ++i) waitretrace();
  m.shutdown();
  EXPECT_EQ(error, "");
  testing_support::GifInfo info;
  const auto frames = gifFrames(file, &info);
  EXPECT_EQ(info.width, pc::kGifWidth);
  EXPECT_EQ(info.height, pc::kGifHeight);
  EXPECT_TRUE(info.loops);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(gifPixel(frames[0], 0, 0), (std::array<std::uint8_t, 3>{81, 0, 0}));  // B
  EXPECT_EQ(frames[0].delayCs, 3);
  EXPECT_EQ(gifPixel(frames[1], 639, 399), (std::array<std::uint8_t, 3>{162, 0, 0}));  // D
  EXPECT_EQ(frames[1].delayCs, 147 - 3);
  EXPECT_EQ(cs(103), 147u);
  // Nothing else is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

namespace {
// A backend whose waits meet the retraces it is given, in turn: a busy machine's late waits.
class LateWaits : public pc::Backend {
 public:
  explicit LateWaits(std::vector<std::uint64_t> numbers) : numbers_(std::move(numbers)) {}
  std::uint64_t waitForRetrace(pc::Machine&, std::uint64_t retrace, bool) override {
    return next_ < numbers_.size() ? numbers_[next_++] : retrace;
  }
  void present(const pc::Machine&, bool) override {}
  void waitForKey(pc::Machine&) override {}

 private:
  std::vector<std::uint64_t> numbers_;
  std::size_t next_ = 0;
};
}  // namespace

// A wait that met a later retrace than the next (the program ran late) counts every retrace it
// skipped: the GIF plays as long as the run took.
TEST(Record, GifRecorderRetracesSkippedByALateWaitCount) {
  pc::Machine& m = pc::Machine::get();
  m.powerOn(std::make_unique<LateWaits>(std::vector<std::uint64_t>{1, 11, 41, 141, 241}));
  TempDir dir;
  const auto file = dir.path() / "late.gif";
  m.addObserver(std::make_shared<pc::GifRecorder>(file, ignoreErrors));
  setvideomode(0x13);
  for (const unsigned char shade : {10, 20, 30, 40, 40}) {
    setpal(0, shade, 0, 0);
    waitretrace();
  }
  m.shutdown();
  const auto frames = gifFrames(file);
  ASSERT_EQ(frames.size(), 4u);
  const int expected[] = {static_cast<int>(cs(10)), static_cast<int>(cs(40) - cs(10)),
                          static_cast<int>(cs(140) - cs(40)), static_cast<int>(cs(241) - cs(140))};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(frames[i].delayCs, expected[i]) << "frame " << i;
}

// A GIF frame holds at most 655.35 s: a longer one goes on in frames that change nothing, so
// that the GIF plays it as long as it was, picture unchanged.
TEST(Record, GifRecorderADelayLongerThanAFrameHoldsIsKeptWhole) {
  TempDir dir;
  const auto file = dir.path() / "long.gif";
  {
    pc::outfile::Output output(file);
    pc::GifEncoder encoder(output, file.string());
    pc::Picture picture{320, 200, std::vector<std::uint8_t>(320 * 200, 1), std::vector<pc::Rgb8>(256, {9, 9, 9})};
    encoder.add(pc::gifFrame(picture), 2 * 65535 + 10);
    picture.pixels.assign(picture.pixels.size(), 2);
    encoder.add(pc::gifFrame(picture), 300);
    encoder.close();
    output.commit();
  }
  const auto frames = gifFrames(file);
  int total = 0;
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    total += frames[i].delayCs;
    EXPECT_EQ(frames[i].screen, frames[0].screen) << "frame " << i;
  }
  EXPECT_EQ(total, 2 * 65535 + 10);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().delayCs, 300);
}

TEST(Record, GifRecorderTheKeyWaitHoldsTheScreenAsItFindsItForTwoSeconds) {
  pc::Machine& m = freshMachine();
  TempDir dir;
  const auto file = dir.path() / "key.gif";
  m.addObserver(std::make_shared<pc::GifRecorder>(file, ignoreErrors));
  setvideomode(0x13);
  putpixel(5, 5, 15);
  for (int i = 0; i < 10; ++i) waitretrace();
  putpixel(5, 5, 2);  // drawn after the last retrace: the monitor shows it during the wait
  getch();            // headless: answered at once, held for two seconds in the GIF
  putpixel(5, 5, 4);
  for (int i = 0; i < 10; ++i) waitretrace();
  m.shutdown();
  const auto frames = gifFrames(file);
  ASSERT_EQ(frames.size(), 3u);
  const unsigned char shown[] = {15, 2, 4};
  for (std::size_t i = 0; i < 3; ++i) {
    const pc::Rgb8 c = pc::toRgb8(pc::defaultPalette13h()[shown[i]]);
    EXPECT_EQ(gifPixel(frames[i], 11, 11), (std::array<std::uint8_t, 3>{c.r, c.g, c.b})) << i;
  }
  EXPECT_EQ(frames[0].delayCs, static_cast<int>(cs(10)));
  EXPECT_EQ(frames[1].delayCs, pc::kGifKeyWaitHoldCs);
  EXPECT_EQ(frames[2].delayCs, static_cast<int>(cs(20) - cs(10)));
}

TEST(Record, GifRecorderAWriteErrorIsReportedOnceAndStopsTheRecording) {
  // The encoder on a full device of the test's own: the error surfaces as a Error naming
  // the file.
  TempDir dir;
  std::string whyNot;
  const auto full = testing_support::makeFullDevice(dir, "full", whyNot);
  if (full.empty()) GTEST_SKIP() << whyNot;
  pc::outfile::Output output(full);
  pc::Picture picture{320, 200, std::vector<std::uint8_t>(320 * 200, 1), std::vector<pc::Rgb8>(256)};
  bool threw = false;
  try {
    pc::GifEncoder encoder(output, full.string());
    for (int i = 0; i < 50; ++i) {
      picture.pixels[i] = 2;  // a different frame each time
      encoder.add(pc::gifFrame(picture), 2);
    }
    encoder.close();
  } catch (const pc::Error& e) {
    threw = true;
    EXPECT_EQ(std::string(e.what()), "cannot write " + full.string() + ": No space left on device");
  }
  EXPECT_TRUE(threw);
}

namespace {

// A picture as the GIF must show it on its 640x400 screen: nearest neighbour, both ways.
std::vector<std::uint8_t> onGifScreen(int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(pc::kGifWidth) * pc::kGifHeight * 3);
  for (int y = 0; y < pc::kGifHeight; ++y)
    for (int x = 0; x < pc::kGifWidth; ++x) {
      const std::size_t from =
          (static_cast<std::size_t>(y * height / pc::kGifHeight) * width + x * width / pc::kGifWidth) * 3;
      std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(from), 3,
                  out.begin() + (static_cast<std::ptrdiff_t>(y) * pc::kGifWidth + x) * 3);
    }
  return out;
}

// Sees where the key wait falls and what the screen shows then.
class KeyWaitProbe : public pc::Observer {
 public:
  void retrace(const pc::Machine&, bool) override { ++retraces; }
  void keyWait(const pc::Machine& machine, bool) override {
    at = retraces;
    const pc::Picture p = pc::capturePicture(machine);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const pc::Rgb8 c = p.at(x, y);
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
      }
    screen = onGifScreen(p.width, p.height, rgb);
  }
  std::size_t retraces = 0;
  std::size_t at = 0;
  std::vector<std::uint8_t> screen;
};

}  // namespace

// The whole opening with both recorders: the GIF, read with an independent reader, shows the PNG
// frames (and the screen of the key wait) in order, each within its own time, and lasts as long
// as the run.
TEST(Record, GifRecorderTheOpeningDecodesToThePngFramesAtTheirTimes) {
  pc::Machine& m = freshMachine();
  testing_support::UseDataDir data(QUORVANE_SOURCE_DATA_DIR);
  TempDir dir;
  const auto framesDir = dir.path() / "frames";
  const auto gifFile = dir.path() / "run.gif";
  std::string error;
  const auto onError = [&](const std::string& e) { error = e; };
  m.addObserver(std::make_shared<pc::FrameRecorder>(framesDir, onError));
  m.addObserver(std::make_shared<pc::GifRecorder>(gifFile, onError));
  auto probe = std::make_shared<KeyWaitProbe>();
  m.addObserver(probe);
  pc_main();
  m.shutdown();
  ASSERT_EQ(error, "");
  const std::size_t count = probe->retraces;
  ASSERT_GE(count, 128u);
  ASSERT_TRUE(std::filesystem::exists(framesDir / pc::FrameRecorder::frameName(count - 1)));
  ASSERT_FALSE(std::filesystem::exists(framesDir / pc::FrameRecorder::frameName(count)));

  // What the screen showed, in order: frame j from retrace j, the key wait's screen from the
  // refresh after the last retrace before it, for two seconds.
  struct Shown {
    std::size_t frame;  // `count` for the key wait's screen
    double atCs;
  };
  std::vector<Shown> timeline;
  for (std::size_t j = 0; j < count; ++j) {
    if (j == probe->at) timeline.push_back({count, static_cast<double>(j) * 100.0 / pc::kRetraceHz});
    timeline.push_back(
        {j, static_cast<double>(j) * 100.0 / pc::kRetraceHz + (j >= probe->at ? pc::kGifKeyWaitHoldCs : 0)});
  }
  const auto picture = [&](const Shown& s) {
    if (s.frame == count) return probe->screen;
    const auto png = readPng(framesDir / pc::FrameRecorder::frameName(s.frame));
    return onGifScreen(png.width, png.height, png.rgb());
  };

  std::size_t next = 0;  // the first entry of the timeline not yet matched
  long totalCs = 0;
  int frames = 0;
  std::vector<std::uint8_t> previous;
  const auto info = readGif(gifFile, [&](const testing_support::GifFrameSeen& f) {
    ++frames;
    EXPECT_GE(f.delayCs, pc::kGifMinDelayCs) << "frame " << frames;
    EXPECT_NE(f.screen, previous) << "frame " << frames << " repeats the one before";
    previous = f.screen;
    std::size_t i = next;
    while (i < timeline.size() && picture(timeline[i]) != f.screen) ++i;
    ASSERT_LT(i, timeline.size()) << "GIF frame " << frames << " was never on the screen after entry " << next;
    EXPECT_GE(timeline[i].atCs - static_cast<double>(totalCs), -1.0) << "GIF frame " << frames;
    EXPECT_LE(timeline[i].atCs - static_cast<double>(totalCs), 2.0) << "GIF frame " << frames;
    next = i + 1;
    totalCs += f.delayCs;
  });
  EXPECT_TRUE(info.loops);
  EXPECT_EQ(picture(timeline.back()), previous);  // it ends on the run's last frame
  EXPECT_NEAR(static_cast<double>(totalCs), static_cast<double>(count) * 100.0 / pc::kRetraceHz + 200.0, 1.0);
}

TEST(Record, ProgramRecordsFramesAndAGif) {
  TempDir dir;
  const auto run =
      runProgram({"--headless", "--frames", (dir.path() / "f").string(), "--gif", (dir.path() / "o.gif").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readPng(dir.path() / "f" / "000000.png").width, 720);
  const auto info = readGif(dir.path() / "o.gif", [](const testing_support::GifFrameSeen&) {});
  EXPECT_GT(info.frames, 1);
  // Nothing is left behind but the two recordings.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// A recording that fails while the opening plays, or when its file is put in place at the end,
// ends the run with status 2 and says which file, leaving what was there as it was.
TEST(Record, ProgramARecordingErrorDuringOrAtTheEndOfTheRunEndsItWithTwo) {
  TempDir dir;
  const auto frames = dir.path() / "frames";
  std::filesystem::create_directories(frames / "000005.png");  // a folder where frame 5 goes
  const auto gif = dir.path() / "taken.gif";
  dir.write("taken.gif/kept", "x");  // a directory with a file in it where the GIF goes
  struct Case {
    std::vector<std::string> args;
    std::filesystem::path named;
  } cases[] = {
      {{"--headless", "--frames", frames.string()}, frames / "000005.png"},
      {{"--headless", "--gif", gif.string()}, gif},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const auto run = runProgram(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("quorvane: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.named.string()), std::string::npos) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_directory(frames / "000005.png"));
  std::ifstream kept(gif / "kept");
  std::string text;
  EXPECT_TRUE(std::getline(kept, text) && text == "x");
}

// The last picture has no successor to give way to. Shorter than the floor of 2 cs, it takes
// the place of the frame before it, which hands it its time; alone in the GIF, it is held for
// the floor.
TEST(Record, GifRecorderTheLastFrameKeepsTheFloor) {
  ASSERT_EQ(cs(10) - cs(9), 1u);
  ASSERT_EQ(cs(1), 1u);
  struct Case {
    const char* name;
    int retracesBefore;  // of colour 10, before one retrace of colour 20
    int delayCs;
  } cases[] = {
      {"after another frame", 9, static_cast<int>(cs(10))},
      {"alone", 0, pc::kGifMinDelayCs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine& m = freshMachine();
    TempDir dir;
    const auto file = dir.path() / "end.gif";
    m.addObserver(std::make_shared<pc::GifRecorder>(file, ignoreErrors));
    setvideomode(0x13);
    setpal(0, 10, 0, 0);
    for (int i = 0; i < c.retracesBefore; ++i) waitretrace();
    setpal(0, 20, 0, 0);
    waitretrace();
    m.shutdown();
    const auto frames = gifFrames(file);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(gifPixel(frames[0], 0, 0), (std::array<std::uint8_t, 3>{pc::dacTo8(20), 0, 0}));  // the last picture
    EXPECT_EQ(frames[0].delayCs, c.delayCs);
  }
}

// The recording clock: retraces the program missed count as time shown, a key wait is one hold
// from the refresh after the last retrace, and the retrace after it comes one retrace later.
TEST(Record, RecordingClockSkippedRetracesAndKeyWaitHolds) {
  pc::RecordingClock clock;
  using Time = pc::RecordingClock::Time;
  using At = std::pair<std::uint64_t, std::uint64_t>;  // retraces, holds
  const auto at = [](const Time& t) { return At(t.retraces, t.holds); };
  EXPECT_FALSE(clock.started());
  EXPECT_EQ(at(clock.retrace(5)), (At{0, 0}));  // the first is time 0
  EXPECT_TRUE(clock.started());
  EXPECT_EQ(at(clock.retrace(6)), (At{1, 0}));
  EXPECT_EQ(at(clock.retrace(9)), (At{4, 0}));  // two missed
  EXPECT_EQ(at(clock.retrace(9)), (At{5, 0}));  // never standing still
  EXPECT_EQ(at(clock.keyWait()), (At{6, 0}));
  EXPECT_EQ(at(clock.retrace(400)), (At{6, 1}));  // however long the wait
  EXPECT_EQ(at(clock.end()), (At{7, 1}));
  // 70 retraces are 99.88 hundredths, rounded once; each hold is added whole.
  EXPECT_EQ((Time{70, 0}.centiseconds(200)), 100u);
  EXPECT_EQ((Time{70, 2}.centiseconds(200)), 500u);
  EXPECT_EQ((Time{1, 0}.centiseconds(200)), 1u);
}

namespace {
// A recorder whose recording fails at its third retrace, and that writes down what it is asked.
class FailsAtTheThirdRetrace : public pc::Recorder {
 public:
  FailsAtTheThirdRetrace(std::string& log, pc::RecordErrorSink onError) : Recorder(std::move(onError)), log_(log) {}

 private:
  void record(const pc::Machine&, bool) override {
    log_ += "record ";
    if (++retraces_ == 3) throw std::runtime_error("cannot write x: disk full");
  }
  void recordKeyWait(const pc::Machine&, bool) override { log_ += "key "; }
  void complete(const pc::Machine&) override { log_ += "complete "; }
  void abandon() noexcept override { log_ += "abandon "; }
  std::string& log_;
  int retraces_ = 0;
};
}  // namespace

// A failure is reported once, what is not written is dropped, and nothing more is recorded; a
// recorder that finished records nothing more either.
TEST(Record, RecorderAFailureIsReportedOnceAndEndsTheRecording) {
  pc::Machine& m = freshMachine();
  std::string log, errors;
  const auto sink = [&](const std::string& why) { errors += why + ";"; };
  FailsAtTheThirdRetrace failing(log, sink);
  failing.retrace(m, true);
  failing.keyWait(m, true);
  failing.retrace(m, true);
  failing.retrace(m, true);
  failing.retrace(m, true);
  failing.keyWait(m, true);
  failing.finish(m);
  EXPECT_EQ(log, "record key record record abandon ");
  EXPECT_EQ(errors, "cannot write x: disk full;");

  log.clear();
  FailsAtTheThirdRetrace finishing(log, sink);
  finishing.retrace(m, true);
  finishing.finish(m);
  finishing.retrace(m, true);
  finishing.finish(m);
  EXPECT_EQ(log, "record complete ");
}
