// Quorvane: the opening. Banner, story crawl, title screen, one key, fade, text mode.
#include "dos/dosmain.h"

#include "SOURCE/banner.h"
#include "SOURCE/intro.h"
#include "SOURCE/scenes.h"
#include "h/video.h"

static void banner() {
  setvideomode(0x03);
  dosprintf("%s", BANNER);
  fade2black();
}

static void crawl() {
  setvideomode(0x13);
  dointro();
}

static void title() {
  loadtitlescreen();

  getch();
  fade2black();
  setvideomode(0x03);
}

void main() {
  banner();
  crawl();
  title();
}

// From a scene on. The crawl starts with its own mode set; the title finds the fresh mode 13h
// (its default palette, a cleared screen) that the crawl ends with, and gets it from the same
// mode set.
void fromcrawl() {
  crawl();
  title();
}

void fromtitle() {
  setvideomode(0x13);
  title();
}
