// Bad data files (font, story, title picture), each put in the place of one of the shipped ones
// and run through the real program headless. Every one ends in a defined outcome: the program's own where it has one (a
// missing font draws nothing, a missing story or picture is its fatal message and status 1,
// bytes past a file's end read as 255), with nothing on standard error but, after a fatal
// error, the line that names the data folder read. The sanitizer build runs
// these same tests, so an out-of-bounds access or undefined behaviour shows there as a report on
// standard error (and a changed status).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "SOURCE/banner.h"
#include "support.h"

namespace fs = std::filesystem;
using testing_support::runExecutable;
using testing_support::TempDir;

namespace {

const std::string kBanner = BANNER;

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

// Puts something in the place of a data file (which has been removed), given the bytes of the
// shipped one.
using MakeFile = std::function<void(const fs::path& file, const std::string& shipped)>;

MakeFile bytes(std::string content) {
  return [content](const fs::path& file, const std::string&) { writeBytes(file, content); };
}
MakeFile cutTo(std::size_t size) {
  return [size](const fs::path& file, const std::string& shipped) {
    ASSERT_LT(size, shipped.size());
    writeBytes(file, shipped.substr(0, size));
  };
}
// `size` bytes of a fixed pseudo-random sequence (the raw mt19937 output is the same everywhere).
std::string randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(generator() & 0xFF);
  return out;
}
MakeFile copyOf(const fs::path& source) {
  return [source](const fs::path& file, const std::string&) { writeBytes(file, readBytes(source)); };
}
const MakeFile kMissing = [](const fs::path&, const std::string&) {};
const MakeFile kDirectory = [](const fs::path& file, const std::string&) {
  fs::create_directory(file);
  writeBytes(file / "inside", "x");
};
const MakeFile kLinkLoop = [](const fs::path& file, const std::string&) {
  fs::create_symlink(file.filename().string() + ".other", file);
  fs::create_symlink(file.filename(), file.string() + ".other");
};
const MakeFile kDanglingLink = [](const fs::path& file, const std::string&) { fs::create_symlink("nowhere", file); };

struct BadFile {
  const char* what;
  MakeFile make;
  int status;
  std::string out;  // the whole of standard output
};

// For each case: the shipped data copied into a fresh directory, the case's file put in the
// place of `relative`, and the program run on it. A run that hangs is killed after two minutes.
void runCases(const std::string& relative, const std::vector<BadFile>& cases) {
  const std::string shipped = readBytes(fs::path(QUORVANE_SOURCE_DATA_DIR) / relative);
  ASSERT_FALSE(shipped.empty());
  for (const BadFile& c : cases) {
    SCOPED_TRACE(relative + ": " + c.what);
    TempDir dir;
    fs::copy(QUORVANE_SOURCE_DATA_DIR, dir.path(), fs::copy_options::recursive);
    const fs::path file = dir.path() / relative;
    fs::remove(file);
    c.make(file, shipped);
    const auto run =
        runExecutable("timeout", {"-s", "KILL", "120", QUORVANE_EXE, "--headless", "--data", dir.path().string()});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    const std::string err =
        c.status == 1 ? "quorvane: the data folder read was " + dir.path().string() + " (named by --data)\n" : "";
    EXPECT_EQ(run.err, err) << "no sanitizer report, no message but the data folder's after a fatal error";
  }
}

// A font file: the height, then for each code a record of `width` x `height` pixels.
std::string fontOf(unsigned char height, unsigned char width, const std::vector<int>& codes) {
  std::string font(1, static_cast<char>(height));
  for (const int code : codes) {
    font += static_cast<char>(code);
    font += static_cast<char>(width);
    font.append(static_cast<std::size_t>(width) * height, static_cast<char>(code));
  }
  return font;
}

std::vector<int> everyCode(int times) {
  std::vector<int> codes;
  for (int t = 0; t < times; ++t)
    for (int c = 0; c < 256; ++c) codes.push_back(c);
  return codes;
}

}  // namespace

// Whatever the font file holds, the run goes on: a font that does not load draws nothing, one
// that ends early is completed with 255s, and the largest possible glyphs are drawn (or fall
// past the frame's end) without harm.
TEST(BadData, Font) {
  runCases("FONTS/basic9.fnt",
           {
               {"missing", kMissing, 0, kBanner},
               {"empty: height 255 from the failed read, no glyphs", bytes(""), 0, kBanner},
               {"cut short after a code", cutTo(2), 0, kBanner},
               {"cut short inside a glyph", cutTo(2000), 0, kBanner},
               {"random bytes", bytes(randomBytes(4096, 8)), 0, kBanner},
               {"height 0: the first glyph cannot be allocated", bytes(fontOf(0, 5, {'A'})), 0, kBanner},
               {"every code 255 wide and 255 high", bytes(fontOf(255, 255, everyCode(1))), 0, kBanner},
               {"every code three times", bytes(fontOf(9, 4, everyCode(3))), 0, kBanner},
               {"a directory", kDirectory, 0, kBanner},
               {"a symbolic link loop", kLinkLoop, 0, kBanner},
               {"a dangling symbolic link", kDanglingLink, 0, kBanner},
           });
}

// A story that cannot be opened is the crawl's fatal error; any story that opens is crawled
// (in pieces of 79 characters, a NUL ending what is drawn of a piece) and the run goes on.
TEST(BadData, Story) {
  const std::string fatal = kBanner + "dointro() : Error opening misc\\stryline\n";
  runCases("misc/stryline", {
                                {"missing", kMissing, 1, fatal},
                                {"empty", bytes(""), 0, kBanner},
                                {"cut short inside a line", cutTo(100), 0, kBanner},
                                {"random bytes", bytes(randomBytes(4096, 9)), 0, kBanner},
                                {"one line of 1 MB without a line end", bytes(std::string(1 << 20, 'x')), 0, kBanner},
                                {"NUL bytes", bytes(std::string(4096, '\0')), 0, kBanner},
                                {"lone CRs", bytes(std::string(4096, '\r')), 0, kBanner},
                                {"a directory", kDirectory, 1, fatal},
                                {"a symbolic link loop", kLinkLoop, 1, fatal},
                                {"a dangling symbolic link", kDanglingLink, 1, fatal},
                            });
}

// The picture is trusted to be a 320x200 PCX of 256 colours and no header field is read: any
// other file decodes to 64,000 bytes of something (colour 255 where the stream runs out) under
// whatever its last 768 bytes give as a palette (all white when the file is shorter). One that
// cannot be opened is the fatal error of the first routine to try, loadpcxpix.
TEST(BadData, TitlePicture) {
  const std::string fatal = kBanner + "loadpcxpix();\nError: Could not open graphics\\title.pcx for read\n";
  const fs::path other = fs::path(QUORVANE_TEST_DATA_DIR) / "pcx";
  runCases("graphics/title.pcx",
           {
               {"missing", kMissing, 1, fatal},
               {"empty", bytes(""), 0, kBanner},
               {"only the header", cutTo(128), 0, kBanner},
               {"shorter than its palette", cutTo(700), 0, kBanner},
               {"cut short inside the pixels", cutTo(20000), 0, kBanner},
               {"random bytes", bytes(randomBytes(70000, 10)), 0, kBanner},
               {"runs only: every byte FF", bytes(std::string(4096, '\xFF')), 0, kBanner},
               {"640x480, 8 bits (Pillow)", copyOf(other / "pillow-640x480.pcx"), 0, kBanner},
               {"320x200, 1 bit (Pillow)", copyOf(other / "pillow-1bit.pcx"), 0, kBanner},
               {"320x200, 24 bits in three planes (Pillow)", copyOf(other / "pillow-rgb.pcx"), 0, kBanner},
               {"320x200, 4 bits in four planes", copyOf(other / "planar-4bit.pcx"), 0, kBanner},
               {"a directory", kDirectory, 1, fatal},
               {"a symbolic link loop", kLinkLoop, 1, fatal},
               {"a dangling symbolic link", kDanglingLink, 1, fatal},
           });
}
