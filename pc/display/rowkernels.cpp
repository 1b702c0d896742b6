#include "display/rowkernels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

// x86-64's loops: ROW_LOOP's clones, and crt's byte lookups with AVX-512's intrinsics.
#if defined(__x86_64__) && defined(__GNUC__)
#define X86_64_LOOPS 1
#include <immintrin.h>
#endif

namespace pc {

namespace {

// The loops over whole framebuffer rows take this many bytes at a time, in the compiler's
// vector types. On x86-64 those loops are built three times (ROW_LOOP): for AVX-512 (x86-64-v4,
// whose registers hold a chunk's 16-bit lanes in one), for AVX2 (in two) and for any processor,
// the one chosen as the program starts.
#ifdef X86_64_LOOPS
#define ROW_LOOP [[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
constexpr std::size_t kChunk = 32;
#else
#define ROW_LOOP
constexpr std::size_t kChunk = 16;
#endif
using Chunk = std::uint8_t __attribute__((vector_size(kChunk)));

}  // namespace

void packRow(const std::uint8_t* rgb, std::size_t count, PixelLayout layout, std::uint32_t* out) {
  for (std::size_t x = 0; x < count; ++x, rgb += 3) out[x] = layout.pack(rgb[0], rgb[1], rgb[2]);
}

void lookUpRow(const std::uint8_t* indices, std::size_t count, const std::uint32_t* colours, std::uint32_t* out) {
  for (std::size_t x = 0; x < count; ++x) out[x] = colours[indices[x]];
}

// In 16-bit arithmetic (255 * 8 + 4 fits), a chunk at a time between the ends.
ROW_LOOP void beamRow(const std::uint32_t* pixels, std::size_t count, std::uint32_t* out) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(pixels);
  auto* to = reinterpret_cast<std::uint8_t*>(out);
  const std::size_t end = count * 4;
  const auto mix = [&](std::size_t i, std::size_t left, std::size_t right) {
    to[i] = static_cast<std::uint8_t>((in[left] + 6u * in[i] + in[right] + 4) >> 3);
  };
  std::size_t i = 0;
  for (; i < 4; ++i) mix(i, i, i + 4);
#ifndef __EMSCRIPTEN__  // the page's build goes byte by byte: its weight counts for more there
  using Words = std::uint16_t __attribute__((vector_size(2 * kChunk)));
  for (; i + kChunk + 4 <= end; i += kChunk) {
    Chunk left, own, right;
    std::memcpy(&left, in + i - 4, kChunk);
    std::memcpy(&own, in + i, kChunk);
    std::memcpy(&right, in + i + 4, kChunk);
    const Words mixed = (__builtin_convertvector(left, Words) + __builtin_convertvector(own, Words) * 6 +
                         __builtin_convertvector(right, Words) + 4) >>
                        3;
    const Chunk result = __builtin_convertvector(mixed, Chunk);
    std::memcpy(to + i, &result, kChunk);
  }
#endif
  for (; i + 4 < end; ++i) mix(i, i - 4, i + 4);
  for (; i < end; ++i) mix(i, i - 4, i);
}

// In 16-bit arithmetic (255 * 256 + 128 fits), a chunk at a time.
ROW_LOOP void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t bytes,
                        std::uint32_t w) {
  using Words = std::uint16_t __attribute__((vector_size(2 * kChunk)));
  const auto weight = static_cast<std::uint16_t>(w), keep = static_cast<std::uint16_t>(256 - w);
  std::size_t i = 0;
  for (; i + kChunk <= bytes; i += kChunk) {
    Chunk x, y;
    std::memcpy(&x, a + i, kChunk);
    std::memcpy(&y, b + i, kChunk);
    const Words mixed =
        (__builtin_convertvector(x, Words) * keep + __builtin_convertvector(y, Words) * weight + 128) >> 8;
    const Chunk result = __builtin_convertvector(mixed, Chunk);
    std::memcpy(out + i, &result, kChunk);
  }
  for (; i < bytes; ++i)
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * keep + b[i] * weight + 128) >> 8);
}

namespace {

// The shading worked out in 16-bit arithmetic, a chunk at a time.
ROW_LOOP void shadeByFormula(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, std::int16_t shade) {
  using Words = std::int16_t __attribute__((vector_size(2 * kChunk)));
  std::size_t i = 0;
  for (; i + kChunk <= bytes; i += kChunk) {
    Chunk x;
    std::memcpy(&x, from + i, kChunk);
    const Words v = __builtin_convertvector(x, Words);
    const Words dim = (v * 3) >> 2, room = 255 - v;
    const Words reach = dim < room ? dim : room;
    const Chunk result = __builtin_convertvector(v + ((reach * shade + 64) >> 7), Chunk);
    std::memcpy(to + i, &result, kChunk);
  }
  for (; i < bytes; ++i) {
    const int v = from[i];
    const int reach = std::min((v * 3) >> 2, 255 - v);
    to[i] = static_cast<std::uint8_t>(v + ((reach * shade + 64) >> 7));
  }
}

}  // namespace

#ifdef X86_64_LOOPS
namespace {

#define BYTE_LOOKUPS [[gnu::target("avx512f,avx512bw,avx512vbmi")]]

// 64 bytes through a table of 256 (in four registers): two lookups of 128 entries each, chosen by
// the byte's top bit.
BYTE_LOOKUPS [[gnu::always_inline]] inline __m512i lookUp64(const std::uint8_t* from, const __m512i (&table)[4]) {
  __m512i v = _mm512_loadu_si512(from);
  asm("" : "+v"(v));  // in a register: each lookup takes a copy of it, not a load of its own
  const __m512i low = _mm512_permutex2var_epi8(table[0], v, table[1]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, _mm512_permutex2var_epi8(table[2], v, table[3]));
}

// 64 bytes at a time. Streamed, the stores go past the cache from the first whole line of `to`
// on, unordered until finishStreaming().
BYTE_LOOKUPS void lookUpBytes(const std::uint8_t* bytes256, const std::uint8_t* from, std::uint8_t* to,
                              std::size_t bytes, bool stream) {
  const __m512i table[4] = {_mm512_loadu_si512(bytes256), _mm512_loadu_si512(bytes256 + 64),
                            _mm512_loadu_si512(bytes256 + 128), _mm512_loadu_si512(bytes256 + 192)};
  std::size_t i = 0;
  if (stream) {
    for (const std::size_t line = -reinterpret_cast<std::uintptr_t>(to) % 64; i < line && i < bytes; ++i)
      to[i] = bytes256[from[i]];
    for (; i + 64 <= bytes; i += 64)
      _mm512_stream_si512(reinterpret_cast<__m512i*>(to + i), lookUp64(from + i, table));
  } else {
    for (; i + 64 <= bytes; i += 64) _mm512_storeu_si512(to + i, lookUp64(from + i, table));
  }
  for (; i < bytes; ++i) to[i] = bytes256[from[i]];
}

bool haveByteLookUps() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vbmi");
  return have;
}

// Each shade's table of the 256 bytes shaded by the formula, from -128 up, made at the first
// lookup.
using ShadeTables = std::array<std::array<std::uint8_t, 256>, 257>;
const ShadeTables& shadeTables() {
  static const ShadeTables tables = [] {
    ShadeTables made;
    for (int shade = -128; shade <= 128; ++shade) {
      std::array<std::uint8_t, 256>& table = made[shade + 128];
      for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(v);
      shadeByFormula(table.data(), table.data(), table.size(), static_cast<std::int16_t>(shade));
    }
    return made;
  }();
  return tables;
}

}  // namespace
#endif

void finishStreaming() {
#ifdef X86_64_LOOPS
  _mm_sfence();
#endif
}

void shadeRow(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, std::int16_t shade,
              [[maybe_unused]] bool pastCache) {
  if (shade == 0) {
    if (from != to) std::memcpy(to, from, bytes);
    return;
  }
#ifdef X86_64_LOOPS
  if (haveByteLookUps()) {
    lookUpBytes(shadeTables()[shade + 128].data(), from, to, bytes, pastCache);
    return;
  }
#endif
  shadeByFormula(from, to, bytes, shade);
}

}  // namespace pc
