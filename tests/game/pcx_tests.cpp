// The game's PCX routines: the run rule, the end of the picture, short and broken files, the
// palette shift, showpcx into the frame and the DAC, and the fatal errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "h/pcx.h"
#include "h/video.h"
#include "support.h"

using testing_support::TempDir;
using testing_support::UseDataDir;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kPixels = 64000;
constexpr std::uint8_t kGuard = 0xAA;

// A header of 128 bytes (its fields are never read: only its length counts), then `stream`,
// then `tail`.
std::string pcxFile(const Bytes& stream, const Bytes& tail = {}) {
  std::string file(128, '\0');
  file[0] = 10;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  file.append(stream.begin(), stream.end());
  file.append(tail.begin(), tail.end());
  return file;
}

// The marker byte and a palette of 768 bytes.
Bytes paletteTail(const Bytes& palette) {
  Bytes tail{0x0C};
  tail.insert(tail.end(), palette.begin(), palette.end());
  return tail;
}

// Runs of FF `value` and one shorter run that bring `count` pixels up to `total`.
void fill(Bytes& stream, std::size_t count, std::size_t total, std::uint8_t value) {
  for (; total - count >= 63; count += 63) stream.insert(stream.end(), {0xFF, value});
  if (count < total) stream.insert(stream.end(), {static_cast<std::uint8_t>(0xC0 + (total - count)), value});
}

// A palette whose entry i is (i, 255 - i, 7i mod 256), with entry 1 at (255, 3, 128).
Bytes testPalette() {
  Bytes palette(768);
  for (std::size_t i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<std::uint8_t>(i);
    palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
    palette[3 * i + 2] = static_cast<std::uint8_t>(7 * i);
  }
  palette[3] = 255;
  palette[4] = 3;
  palette[5] = 128;
  return palette;
}

// loadpcxpix of `file` into 64,000 bytes followed by a guard of 1,536 bytes.
Bytes decode(const std::string& file) {
  TempDir dir;
  dir.write("graphics/t.pcx", file);
  UseDataDir use(dir.path());
  Bytes where(kPixels + 1536, kGuard);
  loadpcxpix("graphics\\t.pcx", where.data());
  return where;
}

Bytes palette(const std::string& file) {
  TempDir dir;
  dir.write("graphics/t.pcx", file);
  UseDataDir use(dir.path());
  Bytes where(768 + 16, kGuard);
  loadpcxpal("graphics\\t.pcx", where.data());
  return where;
}

bool guardIntact(const Bytes& where, std::size_t from) {
  for (std::size_t i = from; i < where.size(); ++i)
    if (where[i] != kGuard) return false;
  return true;
}

}  // namespace

TEST(Pcx, DecodingTheRunRule) {
  struct Case {
    Bytes stream;
    Bytes pixels;  // the first pixels the stream gives; the rest of the picture is 9
  } cases[] = {
      {{0xC1, 0x07}, {7}},
      {{0xFF, 0x07}, Bytes(63, 7)},
      {{0xC0}, {0xC0}},  // C0h itself is a pixel, not an empty run
      {{0x05}, {5}},
      {{0xC2, 0xC0, 0xBF}, {0xC0, 0xC0, 0xBF}},
      {{0xC1, 0xFF, 0xC3, 0x00}, {0xFF, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Bytes stream = c.stream;
    fill(stream, c.pixels.size(), kPixels, 9);
    const Bytes where = decode(pcxFile(stream, paletteTail(testPalette())));
    for (std::size_t i = 0; i < c.pixels.size(); ++i)
      ASSERT_EQ(where[i], c.pixels[i]) << "stream byte " << +c.stream[0] << ", pixel " << i;
    for (std::size_t i = c.pixels.size(); i < kPixels; ++i) ASSERT_EQ(where[i], 9) << "pixel " << i;
    EXPECT_TRUE(guardIntact(where, kPixels));
  }
}

// The picture is one stream: a run goes on across the end of a row.
TEST(Pcx, DecodingRunsCrossRows) {
  Bytes stream;
  fill(stream, 0, 300, 1);
  stream.insert(stream.end(), {0xE8, 2});  // 40 pixels: 20 at the end of row 0, 20 on row 1
  fill(stream, 340, kPixels, 3);
  const Bytes where = decode(pcxFile(stream, paletteTail(testPalette())));
  EXPECT_EQ(where[299], 1);
  for (std::size_t i = 300; i < 340; ++i) EXPECT_EQ(where[i], 2) << i;
  EXPECT_EQ(where[340], 3);
}

// A last run that ends exactly on the 64,000th pixel ends the decoding: the bytes after it
// (here runs that would run far past the picture) are not taken as pixels.
TEST(Pcx, DecodingALastRunEndingAtTheEndLeavesTheRestUnread) {
  Bytes stream;
  fill(stream, 0, kPixels, 1);
  ASSERT_EQ(stream[stream.size() - 2], 0xC0 + 55);  // 1015 runs of 63 and one of 55
  stream.back() = 2;
  const Bytes more = {0xFF, 0x33, 0xFF, 0x33, 0x44};
  const Bytes where = decode(pcxFile(stream, more));
  for (std::size_t i = 0; i < 63945; ++i) ASSERT_EQ(where[i], 1) << i;
  for (std::size_t i = 63945; i < kPixels; ++i) ASSERT_EQ(where[i], 2) << i;
  EXPECT_TRUE(guardIntact(where, kPixels));
}

TEST(Pcx, DecodingARunPastTheEndIsCutThere) {
  Bytes stream;
  fill(stream, 0, 63945, 1);
  stream.insert(stream.end(), {0xFF, 2, 0xFF, 3});  // 63 pixels where 55 are left, then more
  const Bytes where = decode(pcxFile(stream, paletteTail(testPalette())));
  EXPECT_EQ(where[63944], 1);
  for (std::size_t i = 63945; i < kPixels; ++i) ASSERT_EQ(where[i], 2) << i;
  EXPECT_TRUE(guardIntact(where, kPixels));
}

// Bytes that cannot be read count as 255: the rest of the picture, and the value of a count
// byte that ends the file, fill with colour 255.
TEST(Pcx, DecodingAStreamThatEndsEarlyFillsWith255) {
  struct Case {
    std::string file;
    std::size_t given;  // pixels of value 3 before the fill
  } cases[] = {
      {pcxFile({0xFF, 3, 0xFF, 3, 0x03, 0xC5}), 127},
      {pcxFile({0xFF, 3}), 63},
      {std::string(100, '\x03'), 0},  // shorter than its header
      {std::string(), 0},             // empty
  };
  for (const auto& c : cases) {
    const Bytes where = decode(c.file);
    for (std::size_t i = 0; i < c.given; ++i) ASSERT_EQ(where[i], 3) << c.file.size() << " bytes, pixel " << i;
    for (std::size_t i = c.given; i < kPixels; ++i) ASSERT_EQ(where[i], 255) << c.file.size() << " bytes, pixel " << i;
    EXPECT_TRUE(guardIntact(where, kPixels));
  }
}

TEST(Pcx, PaletteTheLast768BytesShiftedToSixBits) {
  Bytes stream;
  fill(stream, 0, kPixels, 1);
  const Bytes pal = testPalette();
  const Bytes where = palette(pcxFile(stream, paletteTail(pal)));
  EXPECT_EQ(where[3], 63);  // 255
  EXPECT_EQ(where[4], 0);   // 3
  EXPECT_EQ(where[5], 32);  // 128
  for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(where[i], pal[i] >> 2) << i;
  EXPECT_TRUE(guardIntact(where, 768));
}

// The palette is found from the end of the file, whatever comes before it.
TEST(Pcx, PaletteIsReadFromTheEndOfTheFile) {
  const Bytes pal = testPalette();
  Bytes tail = {1, 2, 3, 4, 5};  // a file with junk and no marker before its last 768 bytes
  tail.insert(tail.end(), pal.begin(), pal.end());
  const Bytes where = palette(pcxFile({}, tail));
  for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(where[i], pal[i] >> 2) << i;

  // A file of exactly 768 bytes is all palette, its header included.
  std::string exact = pcxFile({}, Bytes(640, 0x80));
  ASSERT_EQ(exact.size(), 768u);
  const Bytes whole = palette(exact);
  EXPECT_EQ(whole[0], 10 >> 2);
  EXPECT_EQ(whole[767], 0x80 >> 2);
}

// A file too short to hold a palette has none: every palette byte is a failed read, 255, and
// every entry (63, 63, 63). Nothing is read from before the file's start.
TEST(Pcx, PaletteAFileShorterThanAPaletteReadsAsFailedReads) {
  for (const std::size_t size : {0u, 1u, 148u, 767u}) {
    const Bytes where = palette(std::string(size, '\x10'));
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(where[i], 63) << size << " bytes, byte " << i;
    EXPECT_TRUE(guardIntact(where, 768));
  }

  pc::Machine& m = testing_support::freshMachine();
  TempDir dir;
  dir.write("graphics/t.pcx", pcxFile({0xFF, 4}));
  UseDataDir use(dir.path());
  showpcxpal("graphics\\t.pcx");
  for (const auto& entry : m.dac().entries()) ASSERT_EQ(entry, (pc::Rgb6{63, 63, 63}));
}

TEST(Pcx, ShowShowpcxFillsTheFrameThenSetsEveryDacEntry) {
  Bytes stream;
  for (std::size_t i = 0; i < kPixels; ++i) {  // every pixel its own, each above C0h as a run of 1
    const auto v = static_cast<std::uint8_t>(i * 31 + i / 320);
    if (v > 0xC0) stream.push_back(0xC1);
    stream.push_back(v);
  }
  const Bytes pal = testPalette();
  const std::string file = pcxFile(stream, paletteTail(pal));
  const Bytes expected = decode(file);

  pc::Machine& m = testing_support::freshMachine();
  setvideomode(0x13);
  TempDir dir;
  dir.write("graphics/t.pcx", file);
  UseDataDir use(dir.path());
  pc::Palette expectedDac{};
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t c = 0; c < 3; ++c) expectedDac[i][c] = static_cast<std::uint8_t>(pal[3 * i + c] >> 2);
  pc::Palette marks = expectedDac;  // unlike the picture's palette in every entry
  for (pc::Rgb6& entry : marks) entry[0] ^= 1;
  testing_support::writeDac(marks);
  const testing_support::DacWrites before = testing_support::DacWrites::now();
  EXPECT_EQ(showpcx("graphics\\t.pcx"), 0);

  const auto window = testing_support::frameWindow(m);
  for (std::size_t i = 0; i < kPixels; ++i) ASSERT_EQ(window[i], expected[i]) << i;
  for (std::size_t i = kPixels; i < window.size(); ++i) ASSERT_EQ(window[i], 0) << i;  // past the frame
  // Every entry stored (none keeps its mark).
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(m.dac().entries()[i], expectedDac[i]) << i;
  EXPECT_EQ(testing_support::DacWrites::now().since(before).all, 256u);
  EXPECT_EQ(m.counters().retraces, 0u);  // no retrace wait

  // loadpcxpix and loadpcxpal leave the DAC alone.
  testing_support::writeDac(marks);
  Bytes where(kPixels);
  loadpcxpix("graphics\\t.pcx", where.data());
  loadpcxpal("graphics\\t.pcx", where.data());
  EXPECT_EQ(m.dac().entries(), marks);
  EXPECT_EQ(m.dac().writeIndex(), 0);  // where the marks left it
  EXPECT_EQ(testing_support::DacWrites::now().since(before).all, 256u);
}

namespace {

// Sees the end of a run (exit() included) and says on standard error what mode it ended in.
class ModeAtFinish : public pc::Observer {
 public:
  void retrace(const pc::Machine&, bool) override {}
  void finish(const pc::Machine& machine) override { std::fprintf(stderr, "ended in mode %02X\n", machine.mode()); }
};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// A file that cannot be opened ends the program: text mode, the routine's message with the
// name as it was passed on standard output, status 1.
TEST(PcxDeathTest, AMissingFileStopsTheProgram) {
  TempDir dir;
  dir.write("graphics/other.pcx", "x");
  UseDataDir use(dir.path());
  static unsigned char buffer[kPixels];
  const auto out = dir.path() / "stdout";
  // The child's standard output goes to a file the parent reads.
  const auto toFile = [&] {
    std::fflush(stdout);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
    testing_support::freshMachine();
    pc::Machine::get().addObserver(std::make_shared<ModeAtFinish>());
    setvideomode(0x13);
  };
  const char* name = "GRAPHICS\\title.pcx";
  EXPECT_EXIT((toFile(), showpcx(name)), testing::ExitedWithCode(1), "ended in mode 03");
  EXPECT_EQ(slurp(out), "showpcx();\nError: Could not open GRAPHICS\\title.pcx for read\n");
  EXPECT_EXIT((toFile(), loadpcxpix(name, buffer)), testing::ExitedWithCode(1), "ended in mode 03");
  EXPECT_EQ(slurp(out), "loadpcxpix();\nError: Could not open GRAPHICS\\title.pcx for read\n");
  EXPECT_EXIT((toFile(), loadpcxpal(name, buffer)), testing::ExitedWithCode(1), "ended in mode 03");
  EXPECT_EQ(slurp(out), "loadpcxpal();\nError: Could not open GRAPHICS\\title.pcx for read\n");
  EXPECT_EXIT((toFile(), showpcxpal(name)), testing::ExitedWithCode(1), "ended in mode 03");
  EXPECT_EQ(slurp(out), "showpcxpal();\nError: Could not open GRAPHICS\\title.pcx for read\n");
}
