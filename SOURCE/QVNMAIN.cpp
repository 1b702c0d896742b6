// Quorvane: the opening. Banner, story crawl, title screen, one key, fade, text mode.
#include "dos/dosmain.h"

#include "SOURCE/banner.h"
#include "SOURCE/intro.h"
#include "h/video.h"

void main() {
  setvideomode(0x03);
  dosprintf("%s", BANNER);
  fade2black();

  setvideomode(0x13);
  dointro();
  loadtitlescreen();

  getch();
  fade2black();
  setvideomode(0x03);
}
