#include "pc/record/picture.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "pc/machine.h"
#include "pc/screen.h"

namespace pc {

Picture capturePicture(const Machine& machine) {
  Picture picture;
  if (machine.mode() == kModeGraphics) {
    picture.width = 320;
    picture.height = 200;
    const auto frame = machine.frame();
    picture.pixels.assign(frame.begin(), frame.end());
    picture.palette.reserve(256);
    for (const Rgb6& entry : machine.dac().entries()) picture.palette.push_back(toRgb8(entry));
    return picture;
  }
  RgbImage image;
  renderScreen(machine, image);
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels = std::move(image.rgb);
  return picture;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string describe(const std::filesystem::path& file, const std::string& why) {
  return "cannot write " + file.string() + ": " + why;
}

// Removes what a failed write left, but only an ordinary file (never a device).
void removePartial(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) std::filesystem::remove(file, ec);
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Picture& picture, PngSpeed speed) {
  const std::size_t bytesPerPixel = picture.indexed() ? 1 : 3;
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * bytesPerPixel ||
      picture.palette.size() > 256)
    throw RecordError("the picture is malformed");

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.flags = speed == PngSpeed::Fast ? PNG_IMAGE_FLAG_FAST : 0;
  std::vector<std::uint8_t> colormap;
  if (picture.indexed()) {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    // Always the whole palette, so that every palette PNG is an 8-bit one with 256 entries.
    colormap.assign(256 * 3, 0);
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
      colormap[i * 3] = picture.palette[i].r;
      colormap[i * 3 + 1] = picture.palette[i].g;
      colormap[i * 3 + 2] = picture.palette[i].b;
    }
    image.colormap_entries = 256;
  } else {
    image.format = PNG_FORMAT_RGB;
  }
  // Room for the worst case, so that one pass encodes it.
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, picture.pixels.data(), 0,
                                 colormap.empty() ? nullptr : colormap.data())) {
    const std::string why = image.message[0] ? image.message : "libpng failed";
    png_image_free(&image);
    throw RecordError(why);
  }
  png.resize(size);
  return png;
}

void writeFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
  if (!out) throw RecordError(describe(file, std::strerror(errno)));
  std::string why;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() || std::fflush(out.get()) != 0)
    why = std::strerror(errno ? errno : EIO);
  if (std::fclose(out.release()) != 0 && why.empty()) why = std::strerror(errno);
  if (!why.empty()) {
    removePartial(file);
    throw RecordError(describe(file, why));
  }
}

void writePng(const Picture& picture, const std::filesystem::path& file, PngSpeed speed) {
  std::vector<std::uint8_t> png;
  try {
    png = encodePng(picture, speed);
  } catch (const RecordError& e) {
    throw RecordError(describe(file, e.what()));
  }
  writeFile(png, file);
}

void saveScreenshot(const Machine& machine, const std::filesystem::path& file) {
  writePng(capturePicture(machine), file, PngSpeed::Small);
}

std::filesystem::path nextScreenshotPath(const std::filesystem::path& dir) {
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "quorvane-%04d.png", n);
    std::filesystem::path candidate = dir / name;
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec) && !ec) return candidate;
    if (ec) throw RecordError("cannot look into " + dir.string() + ": " + ec.message());
  }
}

}  // namespace pc
