// The services of dos/dos.h, on the one machine.
#include "dos/dos.h"

#include <cstdarg>
#include <cstddef>
#include <string>

#include "hardware/machine.h"

unsigned char inp(unsigned short port) { return pc::Machine::get().in(port); }

void outp(unsigned short port, unsigned char value) { pc::Machine::get().out(port, value); }

void* dosptr(unsigned long addr) {
  if (addr > 0xFFFFFFFFul) return nullptr;
  return pc::Machine::get().linear(static_cast<std::uint32_t>(addr));
}

void biosint10(unsigned short ax) {
  if ((ax >> 8) == 0x00) pc::Machine::get().setMode(static_cast<std::uint8_t>(ax & 0xFF));
}

int dosprintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    return length;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<std::size_t>(length));
  pc::Machine::get().consoleWrite(text);
  return length;
}

int getch() { return pc::Machine::get().getch(); }

void dosdrawncodes(const unsigned char* drawn) {
  pc::DrawnCodes codes;
  for (std::size_t code = 0; code < codes.size(); ++code) codes[code] = drawn[code] != 0;
  pc::Machine::get().setDrawnCodes(codes);
}
