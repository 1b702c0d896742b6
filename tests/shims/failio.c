/* Preloaded into a program by the tests: one kind of file call fails, as a failing disk or
 * another program at the wrong moment would make it fail. QUORVANE_FAIL_IO says which:
 *   fsync           every fsync fails with EIO;
 *   close           closing a file whose name ends in ".part" (a temporary that is to be
 *                   renamed over the file it replaces) fails with EIO, the file closed all the same;
 *   exclusive-once  the first open with O_CREAT | O_EXCL fails with EEXIST, as though another
 *                   program had made a file of that name just before.
 * Every other call goes to the kernel as it would. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static int failing(const char* what) {
  const char* fault = getenv("QUORVANE_FAIL_IO");
  return fault != NULL && strcmp(fault, what) == 0;
}

int fsync(int fd) {
  if (failing("fsync")) {
    errno = EIO;
    return -1;
  }
  return (int)syscall(SYS_fsync, fd);
}

int close(int fd) {
  int temporary = 0;
  if (failing("close")) {
    char link[64], name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, name, sizeof name - 1);
    temporary = n > 5 && memcmp(name + n - 5, ".part", 5) == 0;
  }
  const int closed = (int)syscall(SYS_close, fd);
  if (closed == 0 && temporary) {
    errno = EIO;
    return -1;
  }
  return closed;
}

static int exclusiveRefused(int flags) {
  static int done = 0;
  if (done || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL) || !failing("exclusive-once")) return 0;
  done = 1;
  errno = EEXIST;
  return 1;
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (exclusiveRefused(flags)) return -1;
  return (int)syscall(SYS_openat, dir, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (exclusiveRefused(flags)) return -1;
  return (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}
