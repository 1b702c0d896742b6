// The version banner, the first thing the opening prints. Kept here once, for the program, its
// --version and its tests.
#pragma once

#define VERSION "Pre-Alpha .01"
#define BANNER "Quorvane  - engine version " VERSION "\n"
