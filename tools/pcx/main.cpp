// quorvane-pcx: pictures into the PCX files the game shows, and PCX files back into PNG.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/output.h"
#include "png/pngwrite.h"
#include "tools/common/toolmain.h"
#include "tools/pcx/convert.h"
#include "tools/pcx/fit.h"
#include "tools/pcx/pcxfile.h"
#include "tools/pcx/pngfile.h"
#include "tools/pcx/topcx.h"

namespace {

using tooling::number;
using tooling::UsageError;

// The limits in this text are written out by hand and must be changed together with their
// constants: 16,777,216 is kMostPixels (1 << 24), 2^28 is kMostFittedPixels and 100 scans is
// kMostJpegScans.
constexpr const char* kHelp = R"(Usage: quorvane-pcx topcx [OPTION]... IN OUT.pcx
       quorvane-pcx topng [--square] IN.pcx OUT.png
Converts pictures into the 256-colour PCX format that Quorvane shows, and back into PNG.

topcx: reads a PNG, JPEG, WebP, GIF, BMP or TIFF picture and writes a run-length coded PCX
(version 5, 8 bits, 1 plane) with its 256-colour palette at the end. A palette PNG keeps its
pixels and palette exactly (missing entries are black); a grey PNG maps each grey level to the
same palette index; any other picture is quantised to 256 colours by libimagequant.
The game shows pictures of 320x200 on a 4:3 monitor, so each of its pixels is 1.2 times as
tall as wide: a picture drawn with square pixels for the screen is 320x240, squeezed to 200
rows. A picture of another size is refused unless --fit says how to make it 320x200:
  --fit crop       fill the screen, cutting what overflows on both sides evenly
  --fit pad        the whole picture, with bars in colour 0 (black) beside or above and below
  --fit stretch    scale each direction on its own to the whole screen
  --fit none       keep the picture's size (the game shows only 320x200)
crop and pad take the picture's pixels as square and keep its shape on the monitor; all three
resample with a Lanczos filter before quantising. A 320x200 picture is taken as it is.
Pictures of up to 16,777,216 pixels are taken (in any shape), and to fit up to 2^28 when
read a few rows at a time (PNG not interlaced, JPEG of one scan, TIFF); interlaced PNG,
progressive JPEG, WebP, GIF and BMP are read whole, and fitted up to 16,777,216 pixels;
no JPEG of more than 100 scans is read. An output named as a picture of another format
(topcx ... out.png) is refused.
The title screen holds palette entries 157-175 black until the rest of the picture has shown
and raises them last, and shows entry 255 black and then raises it to white, whatever colour
the file gives it. topcx says how many pixels of the picture are in those entries, with a
warning when entry 255 is a colour that will not show; --title keeps them free.
  --colours N      quantise true-colour pictures to N colours, 2 to 256 (default 256)
  --no-dither      quantise without dithering
  --title          quantise into the entries the title screen leaves alone (at most 236
                   colours, none in 157-175 or 255), the darkest in entry 0; grey PNGs are
                   quantised too, palette PNGs kept as they are
  --rising MASK    with --title (which it implies): the pixels that are light in MASK (a
                   picture of IN's size, fitted as IN is; dark or transparent elsewhere),
                   lettering say, go into entries 157-175 (at most 19 colours) and rise last

topng: writes an 8-bit palette PNG with the PCX's pixels and all 256 palette entries.
  --square         write what the monitor shows instead: an RGB PNG 1.2 times as tall
                   (320x240 for the screen's 320x200), for editing with square pixels in
                   any paint program; topcx --fit stretch makes it 320x200 again

  --help           show this help and exit
  --version        show the version and exit

Exit status: 0 on success, 1 for a bad or unreadable input or a failed write, 2 for a bad
command line.
)";

// Goes to standard error, one line each. Both commands collect warnings while they work and print
// them here after the conversion, so a conversion that throws shows its error without them.
void warn(const std::vector<std::string>& warnings) {
  for (const auto& w : warnings) std::cerr << "quorvane-pcx: warning: " << w << "\n";
}

// What topcx says of the picture it converted.
void tell(const std::vector<pcxtool::Said>& said) {
  for (const pcxtool::Said& s : said)
    std::cerr << "quorvane-pcx: " << (s.kind == pcxtool::Said::Kind::note ? "note: " : "warning: ") << s.text << "\n";
}

// The extensions of the pictures the tool reads and writes, by their format.
constexpr std::pair<const char*, const char*> kExtensions[] = {
    {".pcx", "PCX"},   {".png", "PNG"}, {".jpg", "JPEG"}, {".jpeg", "JPEG"}, {".gif", "GIF"},
    {".webp", "WebP"}, {".bmp", "BMP"}, {".tif", "TIFF"}, {".tiff", "TIFF"},
};

// `command` writes `format` files, named so (`extension`): an output named as a picture of
// another format (topcx's out.png) is a mistake, refused; one of another extension is written,
// with a warning, and one of none (a device, a FIFO) as it is.
void checkOutputName(const std::string& command, const std::string& output, const std::string& extension,
                     const std::string& format, std::vector<std::string>& warnings) {
  // The extension starts at the last dot and is lower-cased, so OUT.PCX passes as .pcx. The lambda
  // takes unsigned char because std::tolower is undefined for negative values, which bytes above
  // 127 would be in a signed char.
  std::string ext = std::filesystem::path(output).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext.empty() || ext == extension) return;
  // The command's own extension has already returned above, so a match here names some other
  // format: topng with out.jpeg is refused as JPEG, while out.dat matches nothing and gets the
  // warning below.
  for (const auto& [known, name] : kExtensions)
    if (ext == known)
      throw UsageError{command + " writes a " + format + " file, and " + output + " is named as a " + name +
                       " one: end its name in " + extension};
  warnings.push_back(output + " is a " + format + " file whose name does not end in " + extension);
}

// Runs topcx: options, output name, picture, optional mask, conversion, messages, and the write
// last. It returns 0 or throws, and since nothing is written before the conversion has succeeded,
// a bad input leaves an existing output file as it was.
int toPcx(const std::vector<std::string>& args) {
  pcxtool::QuantiseOptions options;
  std::string mask;
  std::optional<pcxtool::Fit> fit;
  // The options' values are checked before the files are counted: in "--fit photo.jpg out.pcx"
  // the fault is --fit's value, not the count.
  tooling::CommandLine line =
      tooling::splitArguments(args, {"--colours", "--colors", "--rising", "--fit"}, {"--no-dither", "--title"});
  for (const auto& [name, value] : line.options) {
    if (name == "--no-dither") {
      options.dither = false;
    } else if (name == "--title") {
      options.title = true;
    } else if (name == "--rising") {
      mask = value;
      // A mask has a meaning only with the title screen's entries, so --rising turns the title
      // mode on by itself.
      options.title = true;
    } else if (name == "--fit") {
      fit = pcxtool::fitNamed(value);
      // An empty `fit` already means that no --fit was given, so an unknown name has to be refused
      // here; otherwise a misspelt value would pass for a missing option.
      if (!fit) throw UsageError{"option --fit needs crop, pad, stretch or none, not '" + value + "'"};
    } else {
      // Takes both spellings, --colours and --colors, as the names left over from the lists given
      // to splitArguments. An option added to those lists needs its own branch above, or its value
      // would be read as a number of colours.
      options.colours = number(name, value, 2, 256);
    }
  }
  tooling::checkFileCount(line, 2, "topcx needs an input picture and an output PCX");
  const std::vector<std::string>& files = line.files;
  std::vector<std::string> warnings;
  // Done before any file is read, so a wrong output name is refused without the cost of decoding a
  // large picture.
  checkOutputName("topcx", files[1], ".pcx", "PCX", warnings);
  const std::string& input = files[0];
  const std::vector<std::uint8_t> inputBytes = pcxtool::readFile(input);
  const pcxtool::LoadedPicture loaded = pcxtool::loadPicture(inputBytes, input, fit);
  if (!mask.empty()) {
    const std::vector<std::uint8_t> maskBytes = pcxtool::readFile(mask);
    // The mask's size comes from its header, so a mask that does not match is refused before its
    // pixels are decoded.
    pcxtool::checkMaskSize(pcxtool::pictureSize(maskBytes, mask), loaded, mask, input);
    // The mask is loaded with the same `fit` as the picture, so both go through the same crop,
    // bars or scaling and their pixels still correspond.
    options.rising = pcxtool::risingMask(pcxtool::loadPicture(maskBytes, mask, fit).image);
  }
  const pcxtool::Converted converted = pcxtool::convertPicture(loaded, options, input, files[1], !mask.empty());
  // Messages come before the write, so they are shown even when writing the file then fails.
  warn(warnings);
  tell(converted.said);
  pc::outfile::writeFile(files[1], converted.pcx);
  return 0;
}

// Runs topng. Without --square the indices and palette go into the PNG as they are; with it the
// picture becomes RGB at the monitor's proportions and its palette is gone. As in toPcx, the file
// is written last and failures leave as exceptions.
int toPng(const std::vector<std::string>& args) {
  const tooling::CommandLine line =
      tooling::splitCommandLine(args, {}, {"--square"}, 2, "topng needs an input PCX and an output PNG");
  const std::vector<std::string>& files = line.files;
  std::vector<std::string> warnings;
  checkOutputName("topng", files[1], ".png", "PNG", warnings);
  const std::string& input = files[0];
  // The temporary vector from readFile lives until this statement ends, which is long enough for
  // the span decodePcx reads; the returned Picture owns its pixels. Warnings about the PCX join
  // the one about the output name in the same list.
  const pcxtool::Picture picture = pcxtool::decodePcx(pcxtool::readFile(input), input, &warnings);
  std::vector<std::uint8_t> bytes;
  // --square is the one option topng accepts, so having any option means having that one. A second
  // option would need a test by name here.
  if (line.options.empty()) {
    bytes = pcxtool::encodePng(picture, {{"Software", "quorvane-pcx"}});
  } else {
    const pc::Picture square = pcxtool::squarePixels(picture);
    try {
      bytes = pc::pngwrite::encode(square, pc::pngwrite::Effort::Default, {{"Software", "quorvane-pcx"}});
    } catch (const pc::Error& e) {
      // Puts the output file's name in front of the encoder's message, so that the user sees which
      // file it concerns.
      throw pc::Error(files[1] + ": " + e.what());
    }
  }
  warn(warnings);
  pc::outfile::writeFile(files[1], bytes);
  return 0;
}

}  // namespace

// The table ties each command word to its function. A new command needs an entry here and its
// lines in kHelp.
int main(int argc, char** argv) {
  return tooling::toolMain("quorvane-pcx", QUORVANE_VERSION, kHelp, {{"topcx", toPcx}, {"topng", toPng}}, argc, argv);
}
