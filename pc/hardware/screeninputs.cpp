#include "hardware/machine.h"
#include "hardware/screenwatch.h"

// Apart from the watch (screenwatch.cpp): the page's build compiles the watch for speed and this
// for size, as the rest.
namespace pc {

void screenInputs(const Machine& machine, std::vector<std::uint8_t>& out) {
  screenInputs(machine, machine.retraceNumber(), out);
}

void screenInputs(const Machine& machine, std::uint64_t retrace, std::vector<std::uint8_t>& out) {
  out.clear();
  out.push_back(machine.mode());
  static_assert(sizeof(Palette) == 256 * 3);
  const auto* dac = reinterpret_cast<const std::uint8_t*>(machine.dac().entries().data());
  out.insert(out.end(), dac, dac + sizeof(Palette));
  if (machine.mode() == kModeGraphics) {
    out.insert(out.end(), machine.frame().begin(), machine.frame().end());
    return;
  }
  const TextConsole& text = machine.text();
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column) {
      out.push_back(text.character(column, row));
      out.push_back(text.attribute(column, row));
    }
  out.insert(out.end(), machine.textColourMap().begin(), machine.textColourMap().end());
  out.push_back(static_cast<std::uint8_t>(text.cursorColumn()));
  out.push_back(static_cast<std::uint8_t>(text.cursorRow()));
  out.push_back(cursorShown(retrace) ? 1 : 0);
  out.push_back(blinkingTextShown(retrace) ? 1 : 0);
}

}  // namespace pc
