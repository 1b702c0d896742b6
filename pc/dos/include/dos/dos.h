// The emulated PC as the game code sees it: the few services a DOS
// compiler's runtime gave a 32-bit protected-mode program on a VGA.
//
//   inp / outp     I/O ports (the palette DAC at 3C7h-3C9h, Input Status 1 at 3DAh)
//   dosptr         a flat linear address, as the DOS extender mapped it (0xA0000: the frame)
//   biosint10      the video BIOS (AH = 00h: set video mode AL)
//   dosprintf      formatted output to standard output, which DOS also shows on the console
//   getch          one key from the BIOS keyboard buffer, no echo
//   dosfopen       a DOS file name ("DIR\\NAME.EXT") opened in the data directory
//   dosdrawncodes  not DOS's: which character codes the program's text routines draw
//
// The program's entry is written `void main()` as it was on DOS (see dos/dosmain.h). Ending with
// exit(status) is fine anywhere: the machine shuts its backend down from an exit handler.
#pragma once

#include <cstdio>

unsigned char inp(unsigned short port);
void outp(unsigned short port, unsigned char value);

// The host address of linear address `addr`, or nullptr when nothing is mapped there. Mapped:
// the 64 KiB graphics window at 0xA0000 and the 32 KiB colour text window at 0xB8000.
void* dosptr(unsigned long addr);

// Video BIOS service (interrupt 10h) with register AX; AH = 00h sets mode AL (03h or 13h).
void biosint10(unsigned short ax);

// printf to standard output; the text also goes through the BIOS teletype onto the screen.
int dosprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits for a key without echo; extended keys give 0 first and their scan code next.
int getch();

// fopen of a DOS path: backslashes separate names, names match without regard to case, and only
// regular files inside the data directory are reached (dos/datadir.h). Mode "rt" (or "r") reads as
// DOS text: a CR is dropped and a byte 1Ah ends the file. Mode "rb" reads the bytes as they are.
// Modes that write are refused. nullptr (errno set) when the file cannot be opened.
std::FILE* dosfopen(const char* name, const char* mode);

// Tells the machine which of the 256 character codes the program's text routines draw
// (drawn[code] nonzero), so that a reader of the text the program reads (a web page's screen
// reader) is given only what the screen shows. Until told, every code is drawn.
void dosdrawncodes(const unsigned char* drawn);
