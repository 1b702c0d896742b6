// Included first in each of libimagequant's files in the studio's build: its qsort calls go to
// a stable sort, as on the desktop, where Debian's C library sorts with a merge sort (musl's
// smoothsort would order equal colours otherwise, and so the palette and the pixels).
#pragma once
#include <stdlib.h>
void quorvane_stable_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
#define qsort quorvane_stable_qsort
