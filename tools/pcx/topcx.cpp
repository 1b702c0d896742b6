/*
 * Turns a decoded picture into PCX bytes together with the remarks to show beside them. A PNG
 * passes the size check in loadScreenPng before it is decoded for its pixels, and convertPicture
 * then quantises, encodes and collects what there is to say. Nothing here prints or writes a file:
 * refusals leave as a thrown Error, remarks come back in Converted::said.
 */
#include "tools/pcx/topcx.h"

#include "tools/check/check.h"

namespace pcxtool {

namespace {

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

const char* fitName(Fit fit) {
  switch (fit) {
    case Fit::none: return "none";
    case Fit::crop: return "crop";
    case Fit::pad: return "pad";
    case Fit::stretch: return "stretch";
  }
  return "?";
}

// Matches exactly against fitName's words, so "Crop" gives nullopt. A new Fit needs adding to this
// list as well as to the switch.
std::optional<Fit> fitNamed(const std::string& name) {
  for (Fit fit : {Fit::none, Fit::crop, Fit::pad, Fit::stretch})
    if (name == fitName(fit)) return fit;
  return std::nullopt;
}

void checkScreenSize(PictureSize size, const std::string& source, std::optional<Fit> fit) {
  // Asks whether a fit was given, not which: 640x480 passes with Fit::none and is refused with
  // nullopt.
  if (fit || (size.width == kGameWidth && size.height == kGameHeight)) return;
  throw Error(source + " is " + sizeText(size.width, size.height) +
              ", the screen 320x200: fit it with --fit crop, pad or stretch (or keep its size with --fit none)");
}

LoadedPicture loadScreenPng(std::span<const std::uint8_t> file, const std::string& source) {
  const PictureSize size = pngSize(file, source);
  checkScreenSize(size, source, std::nullopt);
  LoadedPicture out;
  out.sourceWidth = size.width;
  out.sourceHeight = size.height;
  out.image = decodePng(file, source);
  return out;
}

void checkMaskSize(PictureSize maskSize, const LoadedPicture& picture, const std::string& mask,
                   const std::string& input) {
  // Compared with the size before fitting: a 640x480 picture fitted to 320x200 still needs a
  // 640x480 mask.
  if (maskSize.width == picture.sourceWidth && maskSize.height == picture.sourceHeight) return;
  throw Error(mask + " is " + sizeText(maskSize.width, maskSize.height) + ", " + input + " " +
              sizeText(picture.sourceWidth, picture.sourceHeight) + ": a rising mask is the picture's size");
}

Converted convertPicture(const LoadedPicture& loaded, QuantiseOptions options, const std::string& input,
                         const std::string& output, bool risingAsked) {
  // Replaces any bars the caller set, in this call's own copy of the options.
  options.bars = loaded.bars;
  std::vector<std::string> warnings;
  const Picture picture = pictureFromPng(loaded.image, options, input, &warnings);
  if (picture.width != kGameWidth || picture.height != kGameHeight)
    warnings.push_back(input + " is " + sizeText(picture.width, picture.height) +
                       "; the game shows only 320x200 pictures");
  Converted out;
  out.pcx = encodePcx(picture);
  for (std::string& w : warnings) out.said.push_back({Said::Kind::warning, std::move(w)});
  // What the title screen will do with the picture's colours, as quorvane-check says it.
  std::vector<checktool::Finding> findings;
  if (!risingAsked)
    if (auto f = checktool::heldColourFinding(picture.pixels)) findings.push_back(*f);
  if (auto f = checktool::whiteColourFinding(picture.pixels, picture.palette)) findings.push_back(*f);
  // Findings follow the conversion warnings and name the output, since they judge the quantised
  // pixels.
  for (const checktool::Finding& f : findings)
    out.said.push_back({f.severity == checktool::Severity::note ? Said::Kind::note : Said::Kind::warning,
                        output + ": " + f.message});
  return out;
}

}  // namespace pcxtool
