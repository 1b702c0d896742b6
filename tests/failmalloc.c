/* Preloaded into the program by the tests: malloc of the size in QUORVANE_FAIL_MALLOC_SIZE
 * fails (returns NULL, errno ENOMEM); every other call goes to glibc's own allocator. */
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);

void* malloc(size_t size) {
  static size_t failing = (size_t)-1;
  static int read = 0;
  if (!read) {
    const char* text = getenv("QUORVANE_FAIL_MALLOC_SIZE");
    read = 1;
    if (text != NULL) failing = (size_t)strtoul(text, NULL, 10);
  }
  if (size == failing) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}
