// A stable sort with qsort's arguments: what Debian's C library's qsort gives (a merge sort,
// which keeps equal elements in their order), for libimagequant in the studio's module.
#include <stdlib.h>
#include <string.h>

void quorvane_stable_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

// Merges the sorted runs [0, middle) and [middle, count) of `items` through `spare`.
static void merge(char* items, char* spare, size_t middle, size_t count, size_t size,
                  int (*compare)(const void*, const void*)) {
  size_t left = 0, right = middle, out = 0;
  while (left < middle && right < count) {
    // From the left run while it is not greater: equal elements keep their order.
    if (compare(items + left * size, items + right * size) <= 0)
      memcpy(spare + out++ * size, items + left++ * size, size);
    else
      memcpy(spare + out++ * size, items + right++ * size, size);
  }
  memcpy(spare + out * size, items + left * size, (middle - left) * size);
  out += middle - left;
  memcpy(items, spare, out * size);  // what is left of the right run is in place already
}

static void sortRange(char* items, char* spare, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  if (count < 2) return;
  const size_t middle = count / 2;
  sortRange(items, spare, middle, size, compare);
  sortRange(items + middle * size, spare, count - middle, size, compare);
  merge(items, spare, middle, count, size, compare);
}

void quorvane_stable_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  if (count < 2 || size == 0) return;
  char* spare = malloc(count * size);
  if (spare) {
    sortRange(base, spare, count, size, compare);
    free(spare);
    return;
  }
  // Without room for the merge: an insertion sort, stable too.
  char* items = base;
  char held[256];
  for (size_t i = 1; i < count; ++i)
    for (size_t j = i; j > 0 && compare(items + (j - 1) * size, items + j * size) > 0; --j) {
      for (size_t at = 0; at < size; at += sizeof held) {
        const size_t n = size - at < sizeof held ? size - at : sizeof held;
        memcpy(held, items + (j - 1) * size + at, n);
        memcpy(items + (j - 1) * size + at, items + j * size + at, n);
        memcpy(items + j * size + at, held, n);
      }
    }
}
