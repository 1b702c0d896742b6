// The scenes of the opening.
#pragma once

// The story crawl: the lines of misc\stryline, in the font FONTS\basic9.fnt, rise one pixel row
// every six frames through the band of rows 50 to 149. Ends with a fresh mode 13h.
void dointro();
