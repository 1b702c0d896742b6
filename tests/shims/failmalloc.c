/* Preloaded into the program by the tests: malloc of the size in QUORVANE_FAIL_MALLOC_SIZE
 * fails (returns NULL, errno ENOMEM); a malloc, calloc or realloc of more bytes than
 * QUORVANE_MALLOC_CEILING ends the process at once with status 99 and a line on standard error
 * naming the size, so that a test sees an input asking for more memory than it should even
 * where the request would have succeeded. Every other call goes to glibc's own allocator. */
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);

static size_t failing = (size_t)-1;
static size_t ceiling = (size_t)-1;

static void readSettings(void) {
  static int read = 0;
  if (read) return;
  read = 1;
  const char* text = getenv("QUORVANE_FAIL_MALLOC_SIZE");
  if (text != NULL) failing = (size_t)strtoul(text, NULL, 10);
  text = getenv("QUORVANE_MALLOC_CEILING");
  if (text != NULL) ceiling = (size_t)strtoul(text, NULL, 10);
}

static void checkCeiling(size_t size) {
  if (size <= ceiling) return;
  char line[96];
  const int n = snprintf(line, sizeof line, "failmalloc: %zu bytes asked, above the ceiling\n", size);
  if (n > 0) (void)!write(2, line, (size_t)n);
  _exit(99);
}

void* malloc(size_t size) {
  readSettings();
  checkCeiling(size);
  if (size == failing) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  readSettings();
  if (size != 0 && count > (size_t)-1 / size) {
    errno = ENOMEM;
    return NULL;
  }
  checkCeiling(count * size);
  return __libc_calloc(count, size);
}

void* realloc(void* old, size_t size) {
  readSettings();
  checkCeiling(size);
  return __libc_realloc(old, size);
}
