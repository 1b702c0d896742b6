// Writes the large pictures that bench/pcx_fit.py fits with quorvane-pcx: each of one colour, so
// that they are small files and quick to make, in the formats whose readers hold a picture whole
// (interlaced PNG, progressive JPEG, WebP, GIF) and in those read a few rows at a time.
//
//   pcx_fit_inputs DIR [SIDE]    SIDE defaults to 16384 (16383 for WebP, its largest)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <vips/vips8>

// libjpeg's header needs FILE and size_t before it.
#include <jpeglib.h>

namespace {

using vips::VImage;

VImage colour(int width, int height, std::vector<double> rgb) {
  return VImage::black(width, height)
      .new_from_image(rgb)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A progressive JPEG of one colour in as many scans as libjpeg allows: every coefficient of
// every component in a scan of its own, refined a bit at a time. The scans are nearly empty, and
// each makes the reader pass over all the picture's blocks again.
bool writeManyScans(const std::string& path, int side) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = cinfo.image_height = static_cast<JDIMENSION>(side);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 50, TRUE);
  std::vector<jpeg_scan_info> scans;
  for (int al = 10; al >= 0; --al) scans.push_back({3, {0, 1, 2, 0}, 0, 0, al == 10 ? 0 : al + 1, al});
  for (int c = 0; c < 3; ++c)
    for (int k = 1; k < 64; ++k)
      for (int al = 10; al >= 0; --al) scans.push_back({1, {c, 0, 0, 0}, k, k, al == 10 ? 0 : al + 1, al});
  cinfo.scan_info = scans.data();
  cinfo.num_scans = static_cast<int>(scans.size());
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(side) * 3);
  for (std::size_t i = 0; i < row.size(); i += 3) row[i] = 200, row[i + 1] = 120, row[i + 2] = 40;
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "usage: pcx_fit_inputs DIR [SIDE]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int side = argc > 2 ? std::atoi(argv[2]) : 16384;
  const VImage picture = colour(side, side, {200, 120, 40});
  const auto done = [](const std::string& name) {
    std::printf("%s\n", name.c_str());
    std::fflush(stdout);
  };
  try {
    colour(std::min(side, 16383), std::min(side, 16383), {200, 120, 40})
        .webpsave((dir + "/lossless.webp").c_str(), VImage::option()->set("lossless", true)->set("effort", 0));
    done("lossless.webp");
    picture.bandjoin(255)
        .cast(VIPS_FORMAT_USHORT)
        .linear(257, 0)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
        .pngsave((dir + "/interlaced16.png").c_str(), VImage::option()->set("interlace", true)->set("compression", 1));
    done("interlaced16.png");
    picture.pngsave((dir + "/plain.png").c_str(), VImage::option()->set("compression", 1));
    done("plain.png");
    picture.gifsave((dir + "/frame.gif").c_str(), VImage::option()->set("effort", 1)->set("dither", 0.0));
    done("frame.gif");
    picture.jpegsave((dir + "/progressive.jpg").c_str(), VImage::option()->set("interlace", true)->set("Q", 50));
    done("progressive.jpg");
    if (writeManyScans(dir + "/scans.jpg", side)) done("scans.jpg");
    picture.jpegsave((dir + "/baseline.jpg").c_str(), VImage::option()->set("Q", 50));
    done("baseline.jpg");
    picture.tiffsave((dir + "/strip.tif").c_str(),
                     VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE));
    done("strip.tif");
  } catch (const vips::VError& e) {
    std::fprintf(stderr, "pcx_fit_inputs: %s\n", e.what());
    return 1;
  }
  return 0;
}
