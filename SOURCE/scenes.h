// The opening from one of its scenes on, for a run started there (--from).
#pragma once

void fromcrawl();  // the story crawl, then the title
void fromtitle();  // the title screen
