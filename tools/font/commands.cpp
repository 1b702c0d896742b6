/*
 * Carries each font command from input file to output file. Compiling runs from opening through a
 * check of the file's kind, parsing and conversion to writing, and a failure at any stage is
 * thrown before the later ones run. The specimen path reads a finished font, renders it to an
 * image and writes that as a PNG.
 */
#include "tools/font/commands.h"

#include <fstream>

#include "tools/common/filekind.h"
#include "tools/common/input.h"
#include "tools/font/bdf.h"
#include "tools/font/fontfile.h"

namespace fonttool {

std::string compileFontFile(const std::filesystem::path& input, const std::filesystem::path& output,
                            const CompileOptions& options, const std::function<void(const std::string&)>& warn) {
  const std::string source = input.string();
  std::ifstream in = tooling::openInput(input);
  // startOf rewinds the stream, so parseBdf still sees the first byte. A file of no known kind
  // goes on to the parser, which reports what is wrong with it.
  if (const auto kind = tooling::fileKind(tooling::startOf(in)))
    if (const auto why = tooling::notABdfFont(*kind)) throw Error(source + ": is " + *why);
  const BdfFont bdf = parseBdf(in, source);
  std::vector<std::string> warnings;
  const Font font = compileBdf(bdf, options, &warnings);
  for (const auto& w : warnings) warn(w);
  unsigned glyphs = 0;
  int first = -1, last = -1;
  for (int code = 0; code < 256; ++code)
    if (font.glyphs[static_cast<std::size_t>(code)]) {
      ++glyphs;
      if (first < 0) first = code;
      last = code;
    }
  // Thrown before writeFontFile, so an existing output file is left as it was.
  if (glyphs == 0) throw Error(source + " has no glyphs in the codes asked for");
  writeFontFile(output, font);
  // The codes are the lowest and highest present, and gaps are not shown: glyphs at 65 and 90
  // alone read "2 glyphs (codes 65-90)".
  return "wrote " + output.string() + ": " + std::to_string(glyphs) + (glyphs == 1 ? " glyph" : " glyphs") +
         " (codes " + std::to_string(first) + "-" + std::to_string(last) + "), " + std::to_string(font.height) +
         " pixels high";
}

void writeSpecimen(const std::filesystem::path& input, const std::filesystem::path& output,
                   const SpecimenOptions& options, unsigned scale) {
  const Font font = readFontFile(input);
  const Image image = renderSpecimen(font, options);
  const std::string name = input.filename().string();
  writePng(output, image, pc::defaultPalette13h(), scale,
           {{"Title", "Specimen of " + name},
            {"Source", "generated from " + name + " by quorvane-font specimen"},
            {"Software", "quorvane-font"}});
}

}  // namespace fonttool
