// PCX files between our decoders and other programs' (Pillow, ImageMagick), and quorvane-pcx:
// round trips, the kinds of PNG it takes, and its errors.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "h/pcx.h"
#include "support.h"
#include "tools/pcx/convert.h"
#include "tools/pcx/fit.h"
#include "tools/pcx/formats.h"
#include "tools/pcx/pcxfile.h"
#include "tools/pcx/pngfile.h"

#include <vips/vips8>

using testing_support::readPng;
using testing_support::TempDir;
using testing_support::UseDataDir;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Bytes slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  return Bytes(text.begin(), text.end());
}

std::string text(const fs::path& path) {
  const Bytes b = slurp(path);
  return std::string(b.begin(), b.end());
}

void spit(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command; true when it exits 0.
bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

struct ToolRun {
  int status = -1;
  std::string err;
};

// The tool run with `args`; `env` (assignments for the shell) before it.
ToolRun pcxTool(const std::vector<std::string>& args, const std::string& env = "") {
  TempDir capture;
  std::string command = env + " " + quote(QUORVANE_PCX_TOOL);
  for (const auto& arg : args) command += " " + quote(arg);
  command += " </dev/null >/dev/null 2>" + quote((capture.path() / "err").string());
  const int raw = std::system(command.c_str());
  ToolRun run;
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.err = text(capture.path() / "err");
  return run;
}

// Pillow, in python3 (./dev.sh test installs both).
bool havePillow() {
  static const bool have = shell(quote(QUORVANE_PYTHON3) + " -c 'import PIL' >/dev/null 2>&1");
  return have;
}

// ImageMagick's convert (./dev.sh test installs it).
bool haveConvert() { return ::access(QUORVANE_CONVERT, X_OK) == 0; }

std::string reference() {
  return quote(QUORVANE_PYTHON3) + " " + quote(std::string(QUORVANE_TEST_DATA_DIR) + "/pcx_reference.py");
}

// A PNG of another kind than palette, written with libpng's simplified API.
void writePng(const fs::path& path, int width, int height, png_uint_32 format, const Bytes& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
}

// A PNG chunk: its length (as given, or the data's), type, data and CRC.
Bytes pngChunk(const char* type, const Bytes& data, std::uint32_t length) {
  Bytes out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  return out;
}
Bytes pngChunk(const char* type, const Bytes& data) {
  return pngChunk(type, data, static_cast<std::uint32_t>(data.size()));
}

// The signature and IHDR of an 8-bit PNG of `colourType`.
Bytes pngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t colourType) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
  ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
  const Bytes chunk = pngChunk("IHDR", ihdr);
  out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

pcxtool::Picture samplePicture(int width, int height) {
  pcxtool::Picture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.pixels.push_back(static_cast<std::uint8_t>(x % 7 == 0 ? (x * 13 + y * 3) % 256 : (y * 11 + x / 9) % 256));
  for (int i = 0; i < 256; ++i)
    p.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                                              static_cast<std::uint8_t>(i ^ 0x5A)};
  return p;
}

// A picture made with libvips: `rgb` (three or four values, the last alpha) everywhere.
vips::VImage solid(int width, int height, const std::vector<double>& colour) {
  EXPECT_EQ(VIPS_INIT("quorvane_tests"), 0);
  return vips::VImage::black(width, height)
      .new_from_image(colour)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// `image` written as `name` in `dir` by libvips (the extension and [options] say how).
fs::path saved(const vips::VImage& image, const fs::path& dir, const std::string& name) {
  const fs::path path = dir / name.substr(0, name.find('['));
  image.write_to_file((dir / name).c_str());
  return path;
}

// The signature and IHDR of a PNG of 8-bit RGB, interlaced or not, with a little of its data.
Bytes pngWithHeader(std::uint32_t width, std::uint32_t height, bool interlaced) {
  Bytes out = pngHeader(width, height, 2);
  out[8 + 8 + 12] = interlaced ? 1 : 0;  // the IHDR's interlace method
  out.resize(out.size() - 4);
  uLong crc = crc32(0, out.data() + 12, 17);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  const Bytes idat = pngChunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  out.insert(out.end(), idat.begin(), idat.end());
  const Bytes iend = pngChunk("IEND", {});
  out.insert(out.end(), iend.begin(), iend.end());
  return out;
}

}  // namespace

// PCX files that Pillow and ImageMagick wrote, and our own: the game's routines and the tool's
// reader give the pixels and the palette (shifted to 6 bits for the game) that Pillow reads.
TEST(PcxTool, PcxInteropOurDecodersAgreeWithPillow) {
  ASSERT_TRUE(havePillow()) << QUORVANE_PYTHON3 " with Pillow is not installed (./dev.sh test installs python3-pil)";
  ASSERT_TRUE(haveConvert()) << QUORVANE_CONVERT " is not installed (./dev.sh test installs imagemagick)";
  TempDir dir;
  ASSERT_TRUE(shell(reference() + " write " + quote(dir.path().string())));
  std::vector<std::string> files = {"noise.pcx", "bands.pcx", "title.pcx"};
  fs::copy_file(fs::path(QUORVANE_SOURCE_DATA_DIR) / "graphics/title.pcx", dir.path() / "title.pcx");
  ASSERT_TRUE(shell(quote(QUORVANE_CONVERT) + " " + quote((dir.path() / "source.png").string()) +
                    " PCX:" + quote((dir.path() / "magick.pcx").string())));
  files.push_back("magick.pcx");
  std::string decode = reference() + " decode";
  for (const auto& f : files) decode += " " + quote((dir.path() / f).string());
  ASSERT_TRUE(shell(decode + " >/dev/null"));

  UseDataDir use(dir.path());
  for (const auto& f : files) {
    SCOPED_TRACE(f);
    const Bytes pixels = slurp(dir.path() / (f + ".raw"));
    const Bytes palette = slurp(dir.path() / (f + ".pal"));
    ASSERT_EQ(pixels.size(), 64000u);
    ASSERT_EQ(palette.size(), 768u);

    Bytes ours(64000), ourPalette(768);
    loadpcxpix(f.c_str(), ours.data());
    loadpcxpal(f.c_str(), ourPalette.data());
    EXPECT_EQ(ours, pixels);
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(ourPalette[i], palette[i] >> 2) << "palette byte " << i;

    std::vector<std::string> warnings;
    const pcxtool::Picture tool = pcxtool::decodePcx(slurp(dir.path() / f), f, &warnings);
    EXPECT_EQ(tool.pixels, pixels);
    for (std::size_t i = 0; i < 256; ++i)
      ASSERT_EQ(tool.palette[i], (pcxtool::Rgb{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]})) << i;
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }
}

// ImageMagick reads the PCX files the tool writes as the pictures they came from, at sizes
// odd and even (lines are padded to an even length).
TEST(PcxTool, PcxInteropImageMagickReadsWhatTheToolWrites) {
  ASSERT_TRUE(haveConvert()) << QUORVANE_CONVERT " is not installed (./dev.sh test installs imagemagick)";
  TempDir dir;
  for (const auto& [w, h] : {std::pair{320, 200}, std::pair{321, 3}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const pcxtool::Picture picture = samplePicture(w, h);
    spit(dir.path() / "in.png", pcxtool::encodePng(picture));
    ASSERT_EQ(
        pcxTool({"topcx", "--fit", "none", (dir.path() / "in.png").string(), (dir.path() / "out.pcx").string()}).status,
        0);
    ASSERT_TRUE(shell(quote(QUORVANE_CONVERT) + " " + quote((dir.path() / "out.pcx").string()) +
                      " -depth 8 RGB:" + quote((dir.path() / "out.rgb").string())));
    Bytes expected;
    for (std::uint8_t index : picture.pixels)
      expected.insert(expected.end(), picture.palette[index].begin(), picture.palette[index].end());
    EXPECT_EQ(slurp(dir.path() / "out.rgb"), expected);
  }
}

// PNG -> PCX -> PNG keeps the picture exactly, and PCX -> PNG -> PCX the file.
TEST(PcxTool, RoundTripsAreExact) {
  TempDir dir;
  const auto in = dir.path() / "in.png", pcx = dir.path() / "out.pcx", back = dir.path() / "back.png";
  for (const auto& [w, h] : {std::pair{320, 200}, std::pair{321, 3}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    spit(in, pcxtool::encodePng(samplePicture(w, h)));
    ASSERT_EQ(pcxTool({"topcx", "--fit", "none", in.string(), pcx.string()}).status, 0);
    ASSERT_EQ(pcxTool({"topng", pcx.string(), back.string()}).status, 0);
    const auto original = readPng(in), result = readPng(back);
    EXPECT_EQ(result.width, w);
    EXPECT_EQ(result.height, h);
    EXPECT_EQ(result.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(result.bitDepth, 8);
    EXPECT_EQ(result.palette, original.palette);
    EXPECT_EQ(result.pixels, original.pixels);

    const auto again = dir.path() / "again.pcx";
    ASSERT_EQ(pcxTool({"topcx", "--fit", "none", back.string(), again.string()}).status, 0);
    EXPECT_EQ(slurp(again), slurp(pcx));
  }
  // The shipped title's PCX, through PNG and back.
  const fs::path title = fs::path(QUORVANE_SOURCE_DATA_DIR) / "graphics/title.pcx";
  ASSERT_EQ(pcxTool({"topng", title.string(), back.string()}).status, 0);
  ASSERT_EQ(pcxTool({"topcx", back.string(), pcx.string()}).status, 0);
  EXPECT_EQ(slurp(pcx), slurp(title));
}

// A palette PNG of fewer entries and bits keeps its indices and colours; the entries it lacks
// are black. A grey PNG maps each level onto the same index.
TEST(PcxTool, PalettePngsOfAnyDepthAndGreyPngsAreKeptExactly) {
  TempDir dir;
  const auto pcx = dir.path() / "out.pcx";
  EXPECT_TRUE(havePillow()) << QUORVANE_PYTHON3 " with Pillow is not installed (./dev.sh test installs python3-pil)";
  if (havePillow()) {
    ASSERT_TRUE(shell(reference() + " write " + quote(dir.path().string())));
    ASSERT_EQ(pcxTool({"topcx", "--fit", "none", (dir.path() / "small.png").string(), pcx.string()}).status, 0);
    const auto picture = pcxtool::decodePcx(slurp(pcx), "out.pcx");
    ASSERT_EQ(picture.width, 37);
    ASSERT_EQ(picture.height, 11);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_EQ(picture.pixels[static_cast<std::size_t>(y * 37 + x)], (x + y) % 4);
    EXPECT_EQ(picture.palette[1], (pcxtool::Rgb{200, 100, 0}));
    EXPECT_EQ(picture.palette[3], (pcxtool::Rgb{255, 255, 255}));
    EXPECT_EQ(picture.palette[4], (pcxtool::Rgb{0, 0, 0}));
  }

  Bytes grey;
  for (int i = 0; i < 320 * 200; ++i) grey.push_back(static_cast<std::uint8_t>((i * 7) % 256));
  writePng(dir.path() / "grey.png", 320, 200, PNG_FORMAT_GRAY, grey);
  const ToolRun run = pcxTool({"topcx", (dir.path() / "grey.png").string(), pcx.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Grey levels 157-175 and 255 are in the entries the title screen holds back: notes, as the
  // ramp's 255 is white.
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("note: " + pcx.string() + ": 4750 pixels (7.4% of the picture) in palette entries 157-175"),
            std::string::npos)
      << run.err;
  const auto picture = pcxtool::decodePcx(slurp(pcx), "out.pcx");
  EXPECT_EQ(picture.pixels, grey);
  for (int i = 0; i < 256; ++i) {
    const auto g = static_cast<std::uint8_t>(i);
    ASSERT_EQ(picture.palette[static_cast<std::size_t>(i)], (pcxtool::Rgb{g, g, g}));
  }
}

// True-colour PNGs go through libimagequant: a picture of few colours keeps them, a smooth one
// keeps close to them in at most 256 (or --colours) colours; transparency is dropped with a
// warning.
TEST(PcxTool, TrueColourPngsAreQuantised) {
  TempDir dir;
  const auto pcx = dir.path() / "out.pcx";
  const auto rgbOf = [](const pcxtool::Picture& p) {
    Bytes rgb;
    for (std::uint8_t i : p.pixels) rgb.insert(rgb.end(), p.palette[i].begin(), p.palette[i].end());
    return rgb;
  };

  Bytes few;  // 48 colours in blocks
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int k = (x / 40) + 8 * (y / 34);
      few.insert(few.end(), {static_cast<std::uint8_t>(k * 5), static_cast<std::uint8_t>(255 - k * 4),
                             static_cast<std::uint8_t>((k * 37) % 256)});
    }
  writePng(dir.path() / "few.png", 320, 200, PNG_FORMAT_RGB, few);
  ASSERT_EQ(pcxTool({"topcx", (dir.path() / "few.png").string(), pcx.string()}).status, 0);
  EXPECT_EQ(rgbOf(pcxtool::decodePcx(slurp(pcx), "out.pcx")), few);

  Bytes smooth;  // about 64,000 colours
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      smooth.insert(smooth.end(), {static_cast<std::uint8_t>(x * 255 / 319), static_cast<std::uint8_t>(y * 255 / 199),
                                   static_cast<std::uint8_t>((x + y) * 255 / 518)});
  writePng(dir.path() / "smooth.png", 320, 200, PNG_FORMAT_RGB, smooth);
  for (const auto& [colours, worst] : {std::pair{256, 6.0}, std::pair{16, 24.0}}) {
    SCOPED_TRACE(colours);
    ASSERT_EQ(
        pcxTool({"topcx", "--colours", std::to_string(colours), (dir.path() / "smooth.png").string(), pcx.string()})
            .status,
        0);
    const auto picture = pcxtool::decodePcx(slurp(pcx), "out.pcx");
    EXPECT_LT(*std::max_element(picture.pixels.begin(), picture.pixels.end()), colours);
    const Bytes rgb = rgbOf(picture);
    double error = 0;
    for (std::size_t i = 0; i < rgb.size(); ++i) error += std::abs(rgb[i] - smooth[i]);
    EXPECT_LT(error / static_cast<double>(rgb.size()), worst);
  }

  Bytes rgba;  // the left half transparent
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) rgba.insert(rgba.end(), {200, 100, 50, static_cast<std::uint8_t>(x < 160 ? 0 : 255)});
  writePng(dir.path() / "alpha.png", 320, 200, PNG_FORMAT_RGBA, rgba);
  const ToolRun run = pcxTool({"topcx", (dir.path() / "alpha.png").string(), pcx.string()});
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("warning: " + (dir.path() / "alpha.png").string() + " has transparency"), std::string::npos)
      << run.err;
  const auto picture = pcxtool::decodePcx(slurp(pcx), "out.pcx");
  EXPECT_EQ(picture.palette[picture.pixels[0]], (pcxtool::Rgb{0, 0, 0}));  // put on black
  EXPECT_EQ(picture.palette[picture.pixels[200]], (pcxtool::Rgb{200, 100, 50}));
}

// Bad input: a clear message, status 1, and the output file left as it was. Other sizes than
// 320x200 are refused without --fit, and written with a warning with --fit none.
TEST(PcxTool, BadInputIsAClearErrorAndTouchesNothing) {
  TempDir dir;
  const auto file = [&](const std::string& name, const Bytes& bytes) {
    spit(dir.path() / name, bytes);
    return (dir.path() / name).string();
  };
  const Bytes png = pcxtool::encodePng(samplePicture(320, 200));
  const Bytes pcx = pcxtool::encodePcx(samplePicture(320, 200));
  Bytes header(pcx.begin(), pcx.begin() + 128);
  const auto withHeader = [&](std::size_t at, std::initializer_list<std::uint8_t> values, std::size_t keep) {
    Bytes b(pcx.begin(), pcx.begin() + static_cast<std::ptrdiff_t>(keep));
    std::size_t i = at;
    for (std::uint8_t v : values) b[i++] = v;
    return b;
  };
  Bytes shortPixels = header;  // a header, four runs and a palette
  shortPixels.insert(shortPixels.end(), {0xFF, 1, 0xFF, 2, 0xFF, 3, 0xFF, 4, 0x0C});
  shortPixels.resize(shortPixels.size() + 768, 9);
  const auto wideBrokenPng = [](std::uint32_t width) {  // an RGB PNG whose pixel data is cut short
    Bytes b = pngHeader(width, 1, 2);
    const Bytes idat = pngChunk("IDAT", {0x78, 0x9C, 0x01}, 4000);
    b.insert(b.end(), idat.begin(), idat.end() - 4);
    return b;
  };
  Bytes cutRun = header;                    // the last byte before the palette is a count
  cutRun.insert(cutRun.end(), 1501, 0xFF);  // 750 runs of 63, then a count
  cutRun.push_back(0x0C);
  cutRun.resize(cutRun.size() + 768, 9);

  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"topcx", file("text.png", {'h', 'e', 'l', 'l', 'o'})},
       "text.png: not a picture quorvane-pcx reads (PNG, JPEG, WebP, GIF, BMP or TIFF)"},
      {{"topcx", file("cut.png", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)))},
       "cut.png: the file ends early (truncated)"},
      {{"topcx", (dir.path() / "none.png").string()}, "cannot open " + (dir.path() / "none.png").string()},
      {{"topcx", dir.path().string()}, "it is a directory"},
      {{"topng", file("png.pcx", png)}, "png.pcx: not a PCX file"},
      {{"topng", file("header.pcx", Bytes(pcx.begin(), pcx.begin() + 20))},
       "header.pcx: truncated PCX file: 20 bytes, shorter than its 128-byte header"},
      {{"topng", file("nopal.pcx", Bytes(pcx.begin(), pcx.end() - 769))}, "nopal.pcx: no 256-colour palette"},
      {{"topng", file("cut.pcx", Bytes(pcx.begin(), pcx.begin() + static_cast<std::ptrdiff_t>(pcx.size() / 2)))},
       "cut.pcx: no 256-colour palette at the end of the file (a 0Ch byte and 768 bytes; the file may be truncated)"},
      {{"topng", file("short.pcx", shortPixels)}, "short.pcx: truncated PCX file: 8 bytes of pixel data cannot hold"},
      {{"topng", file("cutrun.pcx", cutRun)}, "cutrun.pcx: truncated PCX file: the pixel data ends inside a run"},
      {{"topng", file("planes.pcx", withHeader(65, {3}, pcx.size()))},
       "planes.pcx: only 256-colour PCX pictures (8 bits, 1 plane) are supported; this one has 8 bits and 3 planes"},
      {{"topng", file("huge.pcx", withHeader(8, {0xFF, 0xFF, 0xFF, 0xFF}, pcx.size()))},
       "huge.pcx: bad PCX header: 320 bytes a line for 65536 pixels"},
      {{"topng", file("big.pcx", withHeader(10, {0xFF, 0xFF}, pcx.size()))},
       "big.pcx: the picture is 320x65536, larger than the tool takes (16777216 pixels in all, as 4096x4096 or any "
       "other shape of that area)"},
      {{"topng", file("window.pcx", withHeader(4, {0, 2}, pcx.size()))},
       "window.pcx: bad PCX window (512,0)-(319,199)"},
      {{"topng", file("rle.pcx", withHeader(2, {0}, pcx.size()))}, "rle.pcx: unsupported PCX encoding 0"},
      // Too wide for a PCX line: refused from the header, before the (here broken) pixels.
      // Another size than the screen's: refused unless --fit says what to do with it.
      {{"topcx", file("big.png", pcxtool::encodePng(samplePicture(640, 400)))},
       "big.png is 640x400, the screen 320x200: fit it with --fit crop, pad or stretch"},
      {{"topcx", "--fit", "crop", file("bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 'j', 'u', 'n', 'k'})},
       "bad.jpg: cannot read the picture: "},
      {{"topcx", "--fit", "none", file("wide.png", wideBrokenPng(65536))},
       "wide.png is 65536x1; a PCX line holds at most 65534 pixels"},
      {{"topcx", "--fit", "crop", file("zero.png", pngWithHeader(0, 0, false))},
       "zero.png is 0x0: a picture has at least one pixel each way"},
      {{"topcx", "--fit", "none", file("wider.png", wideBrokenPng(65535))},
       "wider.png is 65535x1; a PCX line holds at most 65534 pixels"},
  };
  for (const auto& c : cases) {
    for (const char* out : {"fresh.out", "kept.out"}) {
      SCOPED_TRACE(c.args.back() + " -> " + out);
      const fs::path target = dir.path() / out;
      fs::remove(target);
      if (std::string(out) == "kept.out") spit(target, {'o', 'l', 'd'});
      std::vector<std::string> args = c.args;
      args.push_back(target.string());
      const ToolRun run = pcxTool(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err.rfind("quorvane-pcx: ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      if (std::string(out) == "kept.out")
        EXPECT_EQ(text(target), "old");
      else
        EXPECT_FALSE(fs::exists(target));
    }
  }
  // Nothing is left behind beside the output either.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

  const ToolRun small = pcxTool({"topcx", "--fit", "none", file("small.png", pcxtool::encodePng(samplePicture(16, 9))),
                                 (dir.path() / "small.pcx").string()});
  EXPECT_EQ(small.status, 0);
  EXPECT_NE(small.err.find("quorvane-pcx: warning: " + (dir.path() / "small.png").string() +
                           " is 16x9; the game shows only 320x200 pictures"),
            std::string::npos)
      << small.err;
  EXPECT_TRUE(fs::exists(dir.path() / "small.pcx"));
}

// No input makes the tool ask for memory out of proportion to the picture it makes: the tool
// runs with every allocation above 64 MiB ending it (status 99 from tests/shims/failmalloc.c in the
// normal build, an AddressSanitizer report in the sanitizer build).
TEST(PcxTool, NoInputAsksForMemoryOutOfProportionToItsPicture) {
  constexpr unsigned kCeilingMiB = 64;
  const auto tool = [&](const std::vector<std::string>& args) {
    std::string env =
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=" + std::to_string(kCeilingMiB) +
        " QUORVANE_MALLOC_CEILING=" + std::to_string(std::size_t{kCeilingMiB} << 20);
#ifdef QUORVANE_FAILMALLOC
    env += " LD_PRELOAD=" + quote(QUORVANE_FAILMALLOC);
#endif
    return pcxTool(args, env);
  };
  TempDir dir;

  // A PCX 1 pixel wide of 65,535 bytes a line, 2048 lines: 2048 pixels, in 4.3 MB of runs.
  {
    constexpr unsigned kLines = 2048, kBytesPerLine = 65535;
    pcxtool::Picture one = samplePicture(2, 1);
    Bytes pcx = pcxtool::encodePcx(one);
    pcx.resize(128);
    pcx[8] = 0;  // xmax 0
    pcx[10] = static_cast<std::uint8_t>((kLines - 1) & 0xFF);
    pcx[11] = static_cast<std::uint8_t>((kLines - 1) >> 8);
    pcx[66] = kBytesPerLine & 0xFF;
    pcx[67] = kBytesPerLine >> 8;
    for (unsigned y = 0; y < kLines; ++y) {
      pcx.insert(pcx.end(), {0xC1, static_cast<std::uint8_t>(y % 200)});  // the pixel
      for (unsigned left = kBytesPerLine - 1; left > 0;) {                // the padding
        const unsigned run = std::min(left, 63u);
        pcx.insert(pcx.end(), {static_cast<std::uint8_t>(0xC0 | run), 0xEE});
        left -= run;
      }
    }
    pcx.push_back(0x0C);
    for (int i = 0; i < 256; ++i) pcx.insert(pcx.end(), {static_cast<std::uint8_t>(i), 0, 0});
    spit(dir.path() / "thin.pcx", pcx);
    const ToolRun run = tool({"topng", (dir.path() / "thin.pcx").string(), (dir.path() / "thin.png").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto png = readPng(dir.path() / "thin.png");
    ASSERT_EQ(png.width, 1);
    ASSERT_EQ(png.height, static_cast<int>(kLines));
    for (unsigned y = 0; y < kLines; ++y) ASSERT_EQ(png.pixels[y], y % 200) << "line " << y;
  }

  // PNGs of a few bytes whose text chunks declare 2 GB each.
  for (const char* type : {"tEXt", "zTXt", "iTXt"}) {
    SCOPED_TRACE(type);
    Bytes png = pngHeader(1, 1, 0);
    const Bytes chunk = pngChunk(type, {'T', 'i', 't', 'l', 'e', 0, 'x', 'y'}, 0x7FFFFFFF);
    png.insert(png.end(), chunk.begin(), chunk.end());
    spit(dir.path() / "text.png", png);
    const ToolRun run =
        tool({"topcx", "--fit", "none", (dir.path() / "text.png").string(), (dir.path() / "text.pcx").string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "quorvane-pcx: cannot read " + (dir.path() / "text.png").string() +
                           ": the file ends early (truncated)\n");
  }
}

TEST(PcxTool, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errStarts;
  } cases[] = {
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
      {{}, 2, "quorvane-pcx: needs a command: topcx or topng"},
      {{"convert", "a", "b"}, 2, "quorvane-pcx: unknown command 'convert'"},
      {{"topcx", "a.png"}, 2, "quorvane-pcx: topcx needs an input picture and an output PCX, 1 given"},
      {{"topcx", "--fit", "squash", "a", "b"},
       2,
       "quorvane-pcx: option --fit needs crop, pad, stretch or none, not 'squash'"},
      // --fit took the picture as its value: that is what is wrong, not the count of files.
      {{"topcx", "--fit", "photo.jpg", "o.pcx"},
       2,
       "quorvane-pcx: option --fit needs crop, pad, stretch or none, not 'photo.jpg'"},
      {{"topcx", "--square", "a", "b"}, 2, "quorvane-pcx: unknown option '--square'"},
      {{"topng", "a", "b", "c"}, 2, "quorvane-pcx: topng needs an input PCX and an output PNG, 3 given"},
      {{"topcx", "--colours", "1", "a", "b"},
       2,
       "quorvane-pcx: option --colours needs a number from 2 to 256, not '1'"},
      {{"topcx", "--colours"}, 2, "quorvane-pcx: option --colours needs a value"},
      {{"topng", "--dither", "a", "b"}, 2, "quorvane-pcx: unknown option '--dither'"},
  };
  for (const auto& c : cases) {
    const ToolRun run = pcxTool(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.err.substr(0, c.errStarts.size()), c.errStarts) << what;
    if (c.status == 2) {
      EXPECT_NE(run.err.find("Try 'quorvane-pcx --help'."), std::string::npos) << what;
    }
  }
}

// For the title screen: a quantised photo keeps out of 157-175 and 255 with --title (and does
// not without it); a palette PNG is kept exactly and warned about; --rising puts the mask's
// pixels into 157-175 and nothing else there.
TEST(PcxTool, TitlePicturesKeepTheTitleScreensEntries) {
  TempDir dir;
  const auto in = dir.path() / "photo.png", pcx = dir.path() / "out.pcx";
  Bytes photo;  // smooth colours and noise, as a photo has
  std::uint32_t seed = 7;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>(seed >> 27);
      photo.insert(photo.end(), {static_cast<std::uint8_t>(std::min(255, x * 255 / 319 + n)),
                                 static_cast<std::uint8_t>(std::min(255, y * 255 / 199 + n)),
                                 static_cast<std::uint8_t>((x * y) % 256)});
    }
  writePng(in, 320, 200, PNG_FORMAT_RGB, photo);
  const auto entriesUsed = [&](const fs::path& file) {
    std::vector<std::size_t> used(256);
    for (std::uint8_t p : pcxtool::decodePcx(slurp(file), "out.pcx").pixels) ++used[p];
    return used;
  };
  const auto held = [](const std::vector<std::size_t>& used) {
    std::size_t n = 0;
    for (int i = 157; i <= 175; ++i) n += used[static_cast<std::size_t>(i)];
    return n;
  };

  ToolRun run = pcxTool({"topcx", in.string(), pcx.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GT(held(entriesUsed(pcx)), 0u) << "the fault --title mends: a photo in the held entries";
  EXPECT_NE(run.err.find("note: " + pcx.string() + ": "), std::string::npos) << run.err;

  run = pcxTool({"topcx", "--title", in.string(), pcx.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto used = entriesUsed(pcx);
  EXPECT_EQ(held(used), 0u);
  EXPECT_EQ(used[255], 0u);
  const auto picture = pcxtool::decodePcx(slurp(pcx), "out.pcx");
  for (std::size_t i = 1; i < 255; ++i) {  // entry 0 is the darkest colour
    if (used[i]) {
      const auto luma = [](const pcxtool::Rgb& c) { return 299 * c[0] + 587 * c[1] + 114 * c[2]; };
      ASSERT_LE(luma(picture.palette[0]), luma(picture.palette[i])) << i;
    }
  }

  // A palette PNG whose entry 255 is a colour: kept as it is, with the warning check gives.
  const pcxtool::Picture sample = samplePicture(320, 200);
  spit(dir.path() / "palette.png", pcxtool::encodePng(sample));
  run = pcxTool({"topcx", "--title", (dir.path() / "palette.png").string(), pcx.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto kept = pcxtool::decodePcx(slurp(pcx), "out.pcx");
  EXPECT_EQ(kept.pixels, sample.pixels);
  EXPECT_EQ(kept.palette, sample.palette);
  EXPECT_NE(run.err.find("quorvane-pcx: warning: " + pcx.string() + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("in palette entry 255, which is (253, 0, 165) in the file"), std::string::npos) << run.err;

  // --rising: a rectangle of the mask, light on black.
  Bytes mask;
  const auto masked = [](int x, int y) { return x >= 100 && x < 220 && y >= 80 && y < 120; };
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) mask.push_back(masked(x, y) ? 255 : 0);
  writePng(dir.path() / "mask.png", 320, 200, PNG_FORMAT_GRAY, mask);
  run = pcxTool({"topcx", "--rising", (dir.path() / "mask.png").string(), in.string(), pcx.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto rising = pcxtool::decodePcx(slurp(pcx), "out.pcx");
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int p = rising.pixels[static_cast<std::size_t>(y * 320 + x)];
      ASSERT_EQ(p >= 157 && p <= 175, masked(x, y)) << x << "," << y << ": " << p;
      ASSERT_NE(p, 255);
    }

  // A mask of another size, or a palette PNG to quantise with one: errors.
  writePng(dir.path() / "small.png", 16, 9, PNG_FORMAT_GRAY, Bytes(16 * 9, 255));
  run = pcxTool({"topcx", "--rising", (dir.path() / "small.png").string(), in.string(), pcx.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("small.png is 16x9, " + in.string() + " 320x200: a rising mask is the picture's size"),
            std::string::npos)
      << run.err;
  run = pcxTool(
      {"topcx", "--rising", (dir.path() / "mask.png").string(), (dir.path() / "palette.png").string(), pcx.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is a palette PNG, whose indices are kept as they are: --rising needs a picture to quantise"),
            std::string::npos)
      << run.err;
}

namespace {

// `rgb` (width x height) as a PNG at `path`, turned into `format` by ImageMagick when that is not
// PNG.
fs::path pictureFile(const fs::path& dir, const std::string& format, int width, int height, const Bytes& rgb,
                     const std::string& convertOptions = "") {
  const fs::path png = dir / ("source-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
  writePng(png, width, height, PNG_FORMAT_RGB, rgb);
  if (format == "png") return png;
  const fs::path out = dir / ("picture." + format);
  EXPECT_TRUE(
      shell(quote(QUORVANE_CONVERT) + " " + quote(png.string()) + " " + convertOptions + " " + quote(out.string())));
  return out;
}

Bytes rgbOfPicture(const pcxtool::Picture& p) {
  Bytes rgb;
  for (std::uint8_t i : p.pixels) rgb.insert(rgb.end(), p.palette[i].begin(), p.palette[i].end());
  return rgb;
}

// How far apart two colours are: the largest difference of a channel.
int distance(const std::uint8_t* a, const pcxtool::Rgb& b) {
  int most = 0;
  for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int{a[c]} - int{b[static_cast<std::size_t>(c)]}));
  return most;
}

}  // namespace

// The formats people have, read at the screen's size: those that keep colours exactly give the
// picture's colours back; JPEG close to them.
TEST(PcxTool, ARisingMaskTakesTheLightOpaquePixelsOfAnRgbaOrPaletteMask) {
  // One pixel a case: a transparent pixel is not marked however light its colour, as a mask
  // drawn on a transparent layer leaves white under the parts it erased.
  const struct {
    std::uint8_t r, g, b, a;
    std::uint8_t rising;
  } cases[] = {
      {255, 255, 255, 255, 1},  // white, opaque
      {255, 255, 255, 0, 0},    // white, transparent
      {255, 255, 255, 127, 0},  // white, less than half opaque
      {255, 255, 255, 128, 1},  // white, half opaque
      {200, 200, 200, 0, 0},    // light grey, transparent
      {0, 0, 0, 255, 0},        // black, opaque
      {0, 0, 0, 0, 0},          // black, transparent
      {128, 128, 128, 255, 1},  // the least light grey that rises
      {127, 127, 127, 255, 0},  // and the one below it
  };
  pcxtool::PngImage mask;
  mask.width = static_cast<int>(std::size(cases));
  mask.height = 1;
  mask.transparency = true;
  std::vector<std::uint8_t> expected;
  for (const auto& c : cases) {
    mask.pixels.insert(mask.pixels.end(), {c.r, c.g, c.b, c.a});
    expected.push_back(c.rising);
  }
  EXPECT_EQ(pcxtool::risingMask(mask), expected);

  // The same of a palette mask: opacities from its tRNS chunk, entries past them opaque.
  pcxtool::PngImage indexed;
  indexed.width = mask.width;
  indexed.height = 1;
  indexed.indexed = indexed.transparency = true;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    indexed.palette.push_back({cases[i].r, cases[i].g, cases[i].b});
    if (i + 2 < std::size(cases)) indexed.alphas.push_back(cases[i].a);  // the last two: opaque
    indexed.pixels.push_back(static_cast<std::uint8_t>(i));
  }
  EXPECT_EQ(pcxtool::risingMask(indexed), expected);

  // As a palette PNG reads: two white entries, the first transparent by its tRNS chunk.
  Bytes file = pngHeader(2, 1, 3);
  for (const Bytes& chunk : {pngChunk("PLTE", {255, 255, 255, 255, 255, 255}), pngChunk("tRNS", {0})}) {
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  const Bytes row = {0, 0, 1};  // filter none, entries 0 and 1
  Bytes packed(compressBound(static_cast<uLong>(row.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  ASSERT_EQ(compress(packed.data(), &packedSize, row.data(), static_cast<uLong>(row.size())), Z_OK);
  packed.resize(packedSize);
  const Bytes idat = pngChunk("IDAT", packed);
  file.insert(file.end(), idat.begin(), idat.end());
  file.insert(file.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
  const pcxtool::PngImage decoded = pcxtool::decodePng(file, "mask.png");
  ASSERT_TRUE(decoded.indexed);
  EXPECT_EQ(pcxtool::risingMask(decoded), (std::vector<std::uint8_t>{0, 1}));
}

TEST(PcxTool, ReadsTheCommonPictureFormats) {
  ASSERT_TRUE(haveConvert()) << QUORVANE_CONVERT " is not installed (./dev.sh test installs imagemagick)";
  TempDir dir;
  Bytes blocks;  // 40 colours in blocks
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int k = (x / 40) + 8 * (y / 40);
      blocks.insert(blocks.end(), {static_cast<std::uint8_t>(k * 6), static_cast<std::uint8_t>(255 - k * 5),
                                   static_cast<std::uint8_t>((k * 37) % 256)});
    }
  const struct {
    const char* format;
    const char* options;
    double meanError;  // the largest mean difference of a channel
  } cases[] = {
      {"png", "", 0},
      {"gif", "", 0},
      {"bmp", "", 0},
      {"tiff", "-compress lzw", 0},
      {"webp", "-define webp:lossless=true", 0},
      {"jpg", "-quality 95", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const fs::path in = pictureFile(dir.path(), c.format, 320, 200, blocks, c.options);
    const fs::path out = dir.path() / "out.pcx";
    const ToolRun run = pcxTool({"topcx", in.string(), out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto picture = pcxtool::decodePcx(slurp(out), "out.pcx");
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 200);
    const Bytes rgb = rgbOfPicture(picture);
    double error = 0;
    for (std::size_t i = 0; i < rgb.size(); ++i) error += std::abs(int{rgb[i]} - int{blocks[i]});
    EXPECT_LE(error / static_cast<double>(rgb.size()), c.meanError);
  }
}

// --fit takes a picture's pixels as square and makes it the screen's 320x200 as the 4:3 monitor
// shows it: 1.2 times as tall as wide. A 480x240 picture (2:1) of a green 320x240 middle between
// red sides: crop keeps the middle, filling the screen (and a square one is cut above and
// below); stretch squeezes the sides in; pad shows
// it whole, 133 rows high, between bars of black colour 0 that nothing else uses; a tall one
// is padded beside.
TEST(PcxTool, FitMakesAnyPictureTheScreensShape) {
  TempDir dir;
  const std::uint8_t red[] = {200, 0, 0}, green[] = {0, 200, 0};
  const auto twoColours = [&](int width, int height, auto isGreen) {
    Bytes rgb;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* c = isGreen(x, y) ? green : red;
        rgb.insert(rgb.end(), c, c + 3);
      }
    return rgb;
  };
  const fs::path wide = dir.path() / "wide.png", tall = dir.path() / "tall.png", out = dir.path() / "out.pcx";
  writePng(wide, 480, 240, PNG_FORMAT_RGB, twoColours(480, 240, [](int x, int) { return x >= 80 && x < 400; }));
  const fs::path square = dir.path() / "square.png";
  writePng(square, 240, 240, PNG_FORMAT_RGB, twoColours(240, 240, [](int, int y) { return y >= 60 && y < 180; }));
  writePng(tall, 240, 480, PNG_FORMAT_RGB, twoColours(240, 480, [](int, int y) { return y >= 120 && y < 360; }));

  enum Expect { kRed, kGreen, kBar, kEdge };
  const struct {
    const char* fit;
    fs::path in;
    std::vector<std::string> extra;
    std::function<Expect(int x, int y)> expected;
  } cases[] = {
      {"crop", wide, {}, [](int x, int) { return x < 3 || x > 316 ? kEdge : kGreen; }},
      // 240x240 fills 320 columns and 267 rows, 33 cut off above and below: the middle 120 rows
      // show as 133 rows.
      {"crop", square, {}, [](int, int y) { return y < 31 || y > 169   ? kRed
                                                   : y > 35 && y < 164 ? kGreen
                                                                       : kEdge; }},
      {"stretch", wide, {}, [](int x, int) { return x < 50 || x > 270   ? kRed
                                                    : x > 57 && x < 263 ? kGreen
                                                                        : kEdge; }},
      {"pad",
       wide,
       {},
       [](int x, int y) {
         if (y < 33 || y >= 166) return kBar;
         if (y < 36 || y > 162) return kEdge;
         return x < 50 || x > 270 ? kRed : x > 57 && x < 263 ? kGreen : kEdge;
       }},
      {"pad",
       wide,
       {"--title"},
       [](int x, int y) {
         if (y < 33 || y >= 166) return kBar;
         if (y < 36 || y > 162) return kEdge;
         return x < 50 || x > 270 ? kRed : x > 57 && x < 263 ? kGreen : kEdge;
       }},
      // 240x480 shows 120 pixels wide and 200 rows high: bars of 100 columns each side.
      {"pad",
       tall,
       {},
       [](int x, int y) {
         if (x < 100 || x >= 220) return kBar;
         if (x < 103 || x > 216) return kEdge;
         return y < 47 || y > 152 ? kRed : y > 53 && y < 147 ? kGreen : kEdge;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fit) + " " + c.in.filename().string() + (c.extra.empty() ? "" : " " + c.extra[0]));
    std::vector<std::string> args = {"topcx", "--fit", c.fit};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.insert(args.end(), {c.in.string(), out.string()});
    const ToolRun run = pcxTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto picture = pcxtool::decodePcx(slurp(out), "out.pcx");
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 200);
    const bool padded = std::string(c.fit) == "pad";
    if (padded) {
      EXPECT_EQ(picture.palette[0], (pcxtool::Rgb{0, 0, 0}));
    }
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t index = picture.pixels[static_cast<std::size_t>(y * 320 + x)];
        const pcxtool::Rgb& colour = picture.palette[index];
        switch (c.expected(x, y)) {
          case kBar: ASSERT_EQ(index, 0) << x << "," << y; break;
          case kRed: ASSERT_LE(distance(red, colour), 8) << x << "," << y; break;
          case kGreen: ASSERT_LE(distance(green, colour), 8) << x << "," << y; break;
          case kEdge: break;
        }
        if (padded && c.expected(x, y) != kBar) {
          ASSERT_NE(index, 0) << x << "," << y << ": colour 0 is the bars'";
        }
        if (!c.extra.empty()) {
          ASSERT_FALSE(index >= 157 && index <= 175) << x << "," << y;
        }
      }
  }
}

// topng --square writes what the monitor shows: 320x240 of square pixels, RGB, each of the
// screen's rows 1.2 rows high; topcx --fit stretch takes it back to the screen's rows.
TEST(PcxTool, SquarePixelsShowThePictureAsTheMonitorDoes) {
  TempDir dir;
  pcxtool::Picture bands;  // red above row 100, blue below
  bands.width = 320;
  bands.height = 200;
  for (int y = 0; y < 200; ++y) bands.pixels.insert(bands.pixels.end(), 320, y < 100 ? 1 : 2);
  bands.palette[1] = {220, 30, 30};
  bands.palette[2] = {30, 30, 220};
  const fs::path pcx = dir.path() / "bands.pcx", square = dir.path() / "square.png", back = dir.path() / "back.pcx";
  spit(pcx, pcxtool::encodePcx(bands));
  ToolRun run = pcxTool({"topng", "--square", pcx.string(), square.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto png = readPng(square);
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 240);
  ASSERT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
  for (int y = 0; y < 240; ++y) {
    if (y >= 117 && y <= 122) continue;  // the edge, at row 120
    const std::uint8_t* p = &png.pixels[static_cast<std::size_t>(y * 320 * 3 + 77 * 3)];
    ASSERT_LE(distance(p, bands.palette[y < 120 ? 1 : 2]), 4) << "row " << y;
  }

  run = pcxTool({"topcx", "--fit", "stretch", square.string(), back.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto again = pcxtool::decodePcx(slurp(back), "back.pcx");
  ASSERT_EQ(again.width, 320);
  ASSERT_EQ(again.height, 200);
  for (int y = 0; y < 200; ++y) {
    if (y >= 98 && y <= 101) continue;
    const pcxtool::Rgb& colour = again.palette[again.pixels[static_cast<std::size_t>(y * 320 + 5)]];
    const pcxtool::Rgb& want = bands.palette[y < 100 ? 1 : 2];
    ASSERT_LE(distance(want.data(), colour), 6) << "row " << y;
  }
}

// A picture to fit is read a few rows at a time where its format lets it be (PNG, JPEG of one
// scan, TIFF) and is then taken up to 2^28 pixels; a reader that holds the picture whole
// (interlaced PNG, progressive JPEG, WebP, GIF, BMP) is let hold 2^24 at most, and what is
// larger is refused from its header, saying why. The bounds, lowered here, are inclusive.
TEST(PcxTool, PcxFitWhatAReaderHoldsWholeIsBoundedBeforeItIsRead) {
  TempDir dir;
  const vips::VImage picture = solid(400, 300, {30, 160, 90});
  constexpr std::size_t kArea = 400 * 300;
  const struct {
    std::string name;
    const char* whole;  // what the message calls it; nullptr for a picture read a few rows at a time
  } cases[] = {
      {"plain.png", nullptr},
      {"baseline.jpg[Q=90]", nullptr},
      {"strip.tif", nullptr},
      {"interlaced.png[interlace]", "an interlaced PNG"},
      {"progressive.jpg[Q=90,interlace]", "a JPEG of several scans (a progressive one)"},
      {"lossless.webp[lossless]", "a WebP picture"},
      {"frame.gif", "a GIF"},
      {"picture.bmp", "a BMP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = saved(picture, dir.path(), c.name);
    const Bytes file = slurp(path);
    const std::string source = path.filename().string();
    const auto load = [&](std::size_t fitted, std::size_t whole) {
      return pcxtool::loadPicture(file, source, pcxtool::Fit::crop, {fitted, whole, pcxtool::kMostJpegScans});
    };
    const pcxtool::LoadedPicture taken = load(kArea, c.whole ? kArea : 0);
    EXPECT_EQ(taken.image.width, 320);
    EXPECT_EQ(taken.image.height, 200);
    EXPECT_NEAR(taken.image.pixels[4 * 32100 + 1], 160, 3);
    try {
      load(c.whole ? kArea : kArea - 1, kArea - 1);
      ADD_FAILURE() << "taken";
    } catch (const pc::Error& e) {
      const std::string why = c.whole
                                  ? "larger than the tool takes of " + std::string(c.whole) + ", which is read whole"
                                  : std::string("larger than the tool takes");
      EXPECT_EQ(std::string(e.what()),
                source + " is 400x300, " + why + " (119999 pixels in all or any other shape of that area)");
    }
  }
}

// The bounds themselves, on headers alone: the pixels after them are never reached. A JPEG of
// more than 100 scans is refused whatever its size, as its reader goes over it for each.
TEST(PcxTool, PcxFitTheBoundsAreTheToolsOwn) {
  TempDir dir;
  const auto jpegOfScans = [](int scans) {
    Bytes jpeg = {0xFF, 0xD8};
    for (int i = 0; i < scans; ++i)
      jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
  };
  // A BMP's headers (of RLE8 pixels, which may be few bytes for a large picture), without pixels.
  const auto bmpOf = [](std::uint32_t width, std::uint32_t height) {
    Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 4, 0, 0, 40, 0, 0, 0};
    for (std::uint32_t v : {width, height})
      for (int shift = 0; shift < 32; shift += 8) bmp.push_back(static_cast<std::uint8_t>(v >> shift));
    bmp.insert(bmp.end(), {1, 0, 8, 0, 1, 0, 0, 0});
    bmp.resize(54 + 1024, 0);
    return bmp;
  };
  const struct {
    std::string name;
    Bytes file;
    std::string fit;
    std::string message;  // what the tool says
    bool refusedBy;       // whether that is the bound's refusal (else it is any other failure, later)
  } cases[] = {
      {"il4097.png", pngWithHeader(4097, 4096, true), "crop",
       "il4097.png is 4097x4096, larger than the tool takes of an interlaced PNG, which is read whole (16777216 pixels "
       "in "
       "all, as 4096x4096 or any other shape of that area)",
       true},
      {"il4096.png", pngWithHeader(4096, 4096, true), "crop", "read whole", false},
      {"p16385.png", pngWithHeader(16384, 16385, false), "crop",
       "p16385.png is 16384x16385, larger than the tool takes (268435456 pixels in all, as 16384x16384 or any other "
       "shape of that area)",
       true},
      {"p16384.png", pngWithHeader(16384, 16384, false), "crop", "larger than", false},
      {"p17000.png", pngWithHeader(17000, 17000, false), "none",
       "p17000.png is 17000x17000, larger than the tool takes (16777216 pixels in all, as 4096x4096", true},
      {"p5000.png", pngWithHeader(5000, 3000, false), "none", "larger than", false},
      {"b4097.bmp", bmpOf(4097, 4096), "none",
       "b4097.bmp is 4097x4096, larger than the tool takes of a BMP, which is read whole (16777216 pixels in all",
       true},
      {"b4096.bmp", bmpOf(4096, 4096), "crop", "read whole", false},
      {"s101.jpg", jpegOfScans(101), "crop",
       "s101.jpg is a JPEG of 101 scans, more than the tool reads (100; its reader goes over the whole picture for "
       "each)",
       true},
      {"s100.jpg", jpegOfScans(100), "crop", "scans", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spit(dir.path() / c.name, c.file);
    const ToolRun run =
        pcxTool({"topcx", "--fit", c.fit, (dir.path() / c.name).string(), (dir.path() / "o.pcx").string()});
    EXPECT_EQ(run.status, 1);
    if (c.refusedBy) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;  // said before any reading
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
  // An area, of any shape: 5000x3000 is within it.
  EXPECT_NO_THROW(pcxtool::checkArea("wide.png", 5000, 3000, pcxtool::kMostPixels));
  EXPECT_THROW(pcxtool::checkArea("big.png", 4097, 4096, pcxtool::kMostPixels), pc::Error);
}

// The scans of a JPEG, counted from its markers: the bytes FF DA inside another segment, as
// stuffed or restart bytes in a scan's data, or after the end of the image are not scans.
TEST(PcxTool, PcxFitAJpegsScansAreCountedFromItsMarkers) {
  const Bytes soi = {0xFF, 0xD8}, eoi = {0xFF, 0xD9};
  const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
  const Bytes app = {0xFF, 0xE1, 0x00, 0x06, 0xFF, 0xDA, 0xFF, 0xDA};  // an APP1 holding FF DA
  const Bytes data = {0x12, 0xFF, 0x00, 0xFF, 0xD0, 0x34};             // a stuffed FF, a restart (FF D0)
  const Bytes fill = {0xFF, 0xFF};                                     // fill bytes before a marker
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const struct {
    const char* what;
    Bytes file;
    std::size_t scans;
  } cases[] = {
      {"none", join({soi, eoi}), 0},
      {"one", join({soi, sos, data, eoi}), 1},
      {"a segment holding FF DA", join({soi, app, sos, data, eoi}), 1},
      {"three, with data and fill bytes", join({soi, sos, data, fill, sos, data, sos, eoi}), 3},
      {"after the end of the image", join({soi, sos, eoi, sos, sos}), 1},
      {"cut inside a scan's header", join({soi, sos, Bytes(sos.begin(), sos.begin() + 3)}), 1},
      {"a length below 2", join({soi, {0xFF, 0xE0, 0x00, 0x01}, sos}), 0},
      {"cut after a marker", join({soi, {0xFF}}), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(pcxtool::jpegScans(c.file), c.scans) << c.what;
}

// libvips says how it shrinks a picture as it works (shrinkv by 3, ...): none of that is the
// tool's to say.
TEST(PcxTool, PcxFitFittingSaysNothingOfLibvipssWork) {
  TempDir dir;
  const fs::path photo = saved(solid(1600, 1200, {90, 120, 200})
                                   .bandjoin(solid(1600, 1200, {0}))
                                   .extract_band(0, vips::VImage::option()->set("n", 3)),
                               dir.path(), "photo.jpg[Q=90]");
  const ToolRun run = pcxTool({"topcx", "--title", "--fit", "crop", photo.string(), (dir.path() / "o.pcx").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// The thinnest pictures fit every way: crop keeps their middle pixel (cut in the picture's
// own rows, not after it is made 320 times as wide), pad draws a line of them between bars.
TEST(PcxTool, PcxFitTheThinnestPicturesFit) {
  TempDir dir;
  for (const auto& [width, height] : {std::pair{1, 100000}, std::pair{100000, 1}}) {
    const fs::path in = saved(solid(width, height, {200, 40, 40}), dir.path(), "thin.png");
    for (const char* fit : {"crop", "pad", "stretch"}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " " + fit);
      const ToolRun run = pcxTool({"topcx", "--fit", fit, in.string(), (dir.path() / "o.pcx").string()});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err.find("libvips"), std::string::npos) << run.err;
      const auto picture = pcxtool::decodePcx(slurp(dir.path() / "o.pcx"), "o.pcx");
      ASSERT_EQ(picture.width, 320);
      ASSERT_EQ(picture.height, 200);
      std::size_t lit = 0;
      for (std::uint8_t p : picture.pixels) lit += picture.palette[p] == pcxtool::Rgb{200, 40, 40} ? 1 : 0;
      EXPECT_EQ(lit, std::string(fit) == "pad" ? (width == 1 ? 200u : 320u) : 64000u);
    }
  }
}

// A phone's photo is stored on its side with an orientation tag (6: turn it a quarter right):
// it is fitted and read upright. A picture's hidden colour under transparent pixels stays
// hidden (colours on black), and an ordinary photo of 12 megapixels is taken, progressive too.
TEST(PcxTool, PcxFitPicturesAreTakenAsTheyAreShown) {
  TempDir dir;
  const pcxtool::Rgb red{200, 0, 0}, green{0, 200, 0};
  // Red above, green below as stored; shown green left, red right.
  // Stored 1000x2000, shown 2000x1000: tall enough that turning it reads it out of its order.
  vips::VImage stored = solid(1000, 1000, {200, 0, 0}).join(solid(1000, 1000, {0, 200, 0}), VIPS_DIRECTION_VERTICAL);
  stored = stored.copy();
  stored.set("orientation", 6);
  const fs::path phone = saved(stored, dir.path(), "phone.jpg[Q=100]");
  const Bytes phoneBytes = slurp(phone);
  EXPECT_EQ(pcxtool::pictureSize(phoneBytes, "phone.jpg").width, 2000);
  EXPECT_EQ(pcxtool::pictureSize(phoneBytes, "phone.jpg").height, 1000);
  for (const auto fit : {pcxtool::Fit::stretch, pcxtool::Fit::none}) {
    SCOPED_TRACE(pcxtool::fitName(fit));
    const pcxtool::PngImage upright = pcxtool::loadPicture(phoneBytes, "phone.jpg", fit).image;
    const int w = upright.width, h = upright.height;
    EXPECT_EQ(w, fit == pcxtool::Fit::none ? 2000 : 320);
    const auto at = [&](int x, int y) {
      const std::uint8_t* p = &upright.pixels[4 * static_cast<std::size_t>(y * w + x)];
      return pcxtool::Rgb{p[0], p[1], p[2]};
    };
    EXPECT_LE(distance(at(w / 8, h / 2).data(), green), 12);
    EXPECT_LE(distance(at(w - 1 - w / 8, h / 2).data(), red), 12);
  }

  // White under the transparent left half, blue on the right.
  const vips::VImage veiled =
      solid(320, 480, {255, 255, 255, 0}).join(solid(320, 480, {0, 0, 200, 255}), VIPS_DIRECTION_HORIZONTAL);
  const pcxtool::PngImage unveiled =
      pcxtool::loadPicture(slurp(saved(veiled, dir.path(), "veiled.png")), "veiled.png", pcxtool::Fit::stretch).image;
  ASSERT_EQ(unveiled.width, 320);
  for (int x : {0, 100, 150}) EXPECT_LE(distance(&unveiled.pixels[4 * (100 * 320 + x)], {0, 0, 0}), 2) << x;
  EXPECT_LE(distance(&unveiled.pixels[4 * (100 * 320 + 250)], {0, 0, 200}), 2);

  for (const char* name : {"photo.png", "photo.jpg[Q=60,interlace]"}) {
    SCOPED_TRACE(name);
    const fs::path photo = saved(solid(4000, 3000, {0, 200, 0}), dir.path(), name);
    const ToolRun run = pcxTool({"topcx", "--fit", "crop", photo.string(), (dir.path() / "o.pcx").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto picture = pcxtool::decodePcx(slurp(dir.path() / "o.pcx"), "o.pcx");
    EXPECT_LE(distance(picture.palette[picture.pixels[32160]].data(), green), 3);
  }
}

// An output named as a picture of another format is a mistake, refused before anything is
// read (topcx's out.png would be a PCX file, topng's out.pcx a PNG); one of another extension
// is written, with a warning.
TEST(PcxTool, AnOutputNamedAsAnotherFormatIsRefused) {
  TempDir dir;
  const fs::path png = dir.path() / "in.png", pcx = dir.path() / "in.pcx";
  spit(png, pcxtool::encodePng(samplePicture(320, 200)));
  spit(pcx, pcxtool::encodePcx(samplePicture(320, 200)));
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"topcx", png.string(), "out.png"},
       2,
       "quorvane-pcx: topcx writes a PCX file, and out.png is named as a PNG one: end its name in .pcx\n"},
      {{"topcx", png.string(), "out.JPG"}, 2, "named as a JPEG one"},
      {{"topng", pcx.string(), "out.Pcx"},
       2,
       "quorvane-pcx: topng writes a PNG file, and out.Pcx is named as a PCX one: end its name in .png\n"},
      {{"topcx", png.string(), "out.dat"},
       0,
       "quorvane-pcx: warning: out.dat is a PCX file whose name does not end in .pcx\n"},
      {{"topcx", png.string(), "OUT.PCX"}, 0, ""},
      {{"topng", pcx.string(), "out"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    args.back() = (dir.path() / c.args.back()).string();
    const ToolRun run = pcxTool(args);
    EXPECT_EQ(run.status, c.status);
    std::string err = run.err;
    for (std::size_t at; (at = err.find(dir.path().string() + "/")) != std::string::npos;)
      err.erase(at, dir.path().string().size() + 1);
    if (c.says.empty() || c.says.back() != '\n')
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
    else
      EXPECT_EQ(err.substr(0, c.says.size()), c.says);
    EXPECT_EQ(fs::exists(args.back()), c.status == 0);
  }
}
