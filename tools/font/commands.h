// quorvane-font's two commands on their files, as the tool runs them and the studio's module
// runs them in the page: the same reading, checks, words and output.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "tools/font/compile.h"
#include "tools/font/specimen.h"

namespace fonttool {

// compile: the BDF font at `input` compiled as `options` say and written to `output`, each
// warning handed to `warn` as the tool prints it (all of them before the file is written).
// Returns what the tool says it did: "wrote OUTPUT: N glyphs (codes A-B), H pixels high".
// Throws Error (for a file of another kind, a bad font, no glyphs in the codes asked for, or a
// failed write).
std::string compileFontFile(const std::filesystem::path& input, const std::filesystem::path& output,
                            const CompileOptions& options, const std::function<void(const std::string&)>& warn);

// The size of a font pixel on a specimen sheet unless --scale says otherwise.
inline constexpr unsigned kSpecimenScale = 2;

// specimen: the sheet of the font file at `input` drawn as `options` say, on the mode 13h
// default palette, each pixel `scale` x `scale`, written to `output` as a PNG titled after the
// font's file name. Throws Error.
void writeSpecimen(const std::filesystem::path& input, const std::filesystem::path& output,
                   const SpecimenOptions& options, unsigned scale);

}  // namespace fonttool
