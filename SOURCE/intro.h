// The scenes of the opening.
#pragma once

// The story crawl: the lines of misc\stryline, in the font FONTS\basic9.fnt, rise one pixel row
// every six frames through the band of rows 50 to 149. Ends with a fresh mode 13h.
void dointro();

// The title screen: "graphics\title.pcx" unrolls from the top, is shown with colours 157-175
// held back, then colour 255 rises to white and colours 157-175 rise to the picture's own.
// Starts on a cleared mode 13h screen; ends with the finished title on screen.
void loadtitlescreen();
