// Quorvane: the opening. Banner, story crawl, title screen, one key, fade, text mode.
#include "pc/dosmain.h"

#include "SOURCE/intro.h"
#include "h/video.h"

#define VERSION "Pre-Alpha .01"

void main() {
  setvideomode(0x03);
  dosprintf("Quorvane  - engine version %s\n", VERSION);
  fade2black();

  setvideomode(0x13);
  dointro();
  loadtitlescreen();

  getch();
  fade2black();
  setvideomode(0x03);
}
