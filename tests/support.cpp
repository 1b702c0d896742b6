#include "support.h"

#include <gif_lib.h>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testing_support {

namespace {
// The tests read the shipped data unless they choose other data (UseDataDir), as a build run
// of the program does.
class ShippedData : public ::testing::Environment {
 public:
  void SetUp() override {
    pc::setDataDir(QUORVANE_SOURCE_DATA_DIR);
  }
};
[[maybe_unused]] ::testing::Environment* const shippedData = ::testing::AddGlobalTestEnvironment(new ShippedData);
}  // namespace

pc::Machine& freshMachine() {
  pc::Machine& machine = pc::Machine::get();
  machine.powerOn(std::make_unique<pc::HeadlessBackend>());
  return machine;
}

std::span<const std::uint8_t, pc::kFrameWindowSize> frameWindow(pc::Machine& machine) {
  return std::span<const std::uint8_t, pc::kFrameWindowSize>(
      static_cast<const std::uint8_t*>(machine.linear(pc::kFrameAddress)), pc::kFrameWindowSize);
}

void writeDac(const pc::Palette& palette) {
  pc::Machine& machine = pc::Machine::get();
  machine.out(pc::kDacWriteIndex, 0);
  for (const pc::Rgb6& entry : palette)
    for (const std::uint8_t component : entry) machine.out(pc::kDacData, component);
}

std::shared_ptr<RetraceHook> onRetrace(std::function<void(const pc::Machine&)> fn) {
  auto hook = std::make_shared<RetraceHook>(std::move(fn));
  pc::Machine::get().addObserver(hook);
  return hook;
}

std::uint64_t screenDigest(const pc::Machine& machine) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  const auto mix = [&](std::uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  mix(machine.mode());
  if (machine.mode() == pc::kModeGraphics) {
    for (std::uint8_t b : machine.frame()) mix(b);
  } else {
    for (int row = 0; row < pc::kTextRows; ++row)
      for (int col = 0; col < pc::kTextColumns; ++col) {
        mix(machine.text().character(col, row));
        mix(machine.text().attribute(col, row));
      }
  }
  for (const auto& entry : machine.dac().entries())
    for (std::uint8_t c : entry) mix(c);
  return h;
}

std::string fontBytes(unsigned char height, const std::vector<Glyph>& glyphs) {
  std::string bytes(1, static_cast<char>(height));
  for (const Glyph& g : glyphs) {
    bytes += static_cast<char>(g.code);
    bytes += static_cast<char>(g.width);
    bytes.append(g.pixels.begin(), g.pixels.end());
  }
  return bytes;
}

namespace {
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}
}  // namespace

ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  return runExecutable(QUORVANE_EXE, args, cwd);
}

ProgramRun runExecutable(const std::filesystem::path& exe, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd) {
  TempDir capture;
  std::string command = "cd " + quote(cwd.empty() ? std::filesystem::current_path().string() : cwd.string()) +
                        " && exec " + quote(exe.string());
  for (const auto& arg : args) command += " " + quote(arg);
  command +=
      " </dev/null >" + quote((capture.path() / "out").string()) + " 2>" + quote((capture.path() / "err").string());
  const int raw = std::system(command.c_str());
  ProgramRun run;
  if (raw != -1 && WIFEXITED(raw))
    run.status = WEXITSTATUS(raw);
  else if (raw != -1 && WIFSIGNALED(raw))
    run.status = 128 + WTERMSIG(raw);
  run.out = slurp(capture.path() / "out");
  run.err = slurp(capture.path() / "err");
  return run;
}

std::vector<std::uint8_t> DecodedPng::rgb() const {
  if (colorType == PNG_COLOR_TYPE_RGB) return pixels;
  std::vector<std::uint8_t> out;
  out.reserve(pixels.size() * 3);
  for (std::uint8_t index : pixels) {
    const auto& c = palette.at(index);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

namespace {
// The libpng part, with nothing to destroy between setjmp and a longjmp out of libpng.
bool readPngRows(std::FILE* in, DecodedPng& out, std::vector<std::uint8_t>& rows, char* why) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    std::snprintf(why, 128, "libpng setup failed");
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    std::snprintf(why, 128, "libpng could not read it");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, in);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.bitDepth = png_get_bit_depth(png, info);
  out.colorType = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &plte, &entries) == PNG_INFO_PLTE)
    for (int i = 0; i < entries; ++i) out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  png_bytepp rowPointers = png_get_rows(png, info);
  rows.resize(rowBytes * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    std::copy(rowPointers[y], rowPointers[y] + rowBytes, rows.begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}
}  // namespace

DecodedPng readPng(const std::filesystem::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) throw std::runtime_error("cannot open " + file.string());
  DecodedPng out;
  std::vector<std::uint8_t> rows;
  char why[128] = "";
  const bool ok = readPngRows(in, out, rows, why);
  std::fclose(in);
  if (!ok) throw std::runtime_error(file.string() + ": " + why);
  if (out.bitDepth != 8) throw std::runtime_error(file.string() + ": not 8 bits a sample");
  out.pixels = std::move(rows);  // 8-bit rows have no padding
  return out;
}

GifInfo readGif(const std::filesystem::path& file, const std::function<void(const GifFrameSeen&)>& onFrame) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  if (!gif) throw std::runtime_error(file.string() + ": " + GifErrorString(error));
  const auto fail = [&](const std::string& why) {
    DGifCloseFile(gif, nullptr);
    throw std::runtime_error(file.string() + ": " + why);
  };
  if (DGifSlurp(gif) == GIF_ERROR) fail(GifErrorString(gif->Error));
  GifInfo info;
  info.width = gif->SWidth;
  info.height = gif->SHeight;
  info.frames = gif->ImageCount;
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(info.width) * info.height * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
        info.loops = true;
    }
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& desc = image.ImageDesc;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) fail("a frame without a colour table");
    if (desc.Interlace) fail("interlaced frames are not expected");
    if (desc.Left < 0 || desc.Top < 0 || desc.Left + desc.Width > info.width || desc.Top + desc.Height > info.height)
      fail("a frame outside the logical screen");
    for (int y = 0; y < desc.Height; ++y)
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[y * desc.Width + x];
        if (index == control.TransparentColor) continue;
        if (index >= map->ColorCount) fail("an index past the colour table");
        const std::size_t at = (static_cast<std::size_t>(desc.Top + y) * info.width + desc.Left + x) * 3;
        screen[at] = map->Colors[index].Red;
        screen[at + 1] = map->Colors[index].Green;
        screen[at + 2] = map->Colors[index].Blue;
      }
    onFrame(
        GifFrameSeen{screen, control.DelayTime, control.DisposalMode, desc.Left, desc.Top, desc.Width, desc.Height});
  }
  DGifCloseFile(gif, nullptr);
  return info;
}

std::filesystem::path makeFullDevice(const TempDir& dir, const std::string& name, std::string& whyNot) {
  const std::filesystem::path device = dir.path() / name;
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    whyNot = "cannot make a device in the test's folder: " + std::string(std::strerror(errno));
    return {};
  }
  const int fd = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    whyNot = "cannot open a device made in the test's folder: " + std::string(std::strerror(errno));
    return {};
  }
  ::close(fd);
  return device;
}

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        std::filesystem::temp_directory_path() / ("quorvane-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const {
  const auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

UseDataDir::UseDataDir(const std::filesystem::path& dir) : previous_(pc::dataDir()) {
  pc::setDataDir(dir);
}

UseDataDir::~UseDataDir() {
  try {
    pc::setDataDir(previous_);
  } catch (const pc::Error&) {
    // the earlier folder has gone meanwhile: the next test chooses its own
  }
}

}  // namespace testing_support
