// A video encoder's module of another build for the tests: its symbols are there, its identity
// is not this build's, and its maker must never be called (a program that did would end here).
#include <cstdlib>

#include "video/encoder.h"

namespace {
std::unique_ptr<pc::VideoEncoder> make(const pc::VideoEncoderSetup&) { std::abort(); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const char pc_video_encoder_build[] = "of another build";
extern "C" __attribute__((visibility("default"))) const pc::VideoEncoderModule pc_video_encoder_module = {make};
