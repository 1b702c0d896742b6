// A preload shim for the tests: libavcodec finds no encoder by name, as on a system whose FFmpeg
// was built without libx264 and libvpx.
#include <stddef.h>

const void* avcodec_find_encoder_by_name(const char* name) {
  (void)name;
  return NULL;
}
