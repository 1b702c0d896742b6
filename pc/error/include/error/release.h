// A unique_ptr deleter that calls `release`, a C library's function that frees what it made:
// std::unique_ptr<SDL_Window, Release<SDL_DestroyWindow>>. A library whose function takes the
// handle's address takes a lambda: Release<[](AVFrame* f) { av_frame_free(&f); }>.
#pragma once

namespace pc {

template <auto release>
struct Release {
  template <typename T>
  void operator()(T* handle) const {
    release(handle);
  }
};

}  // namespace pc
