# The libraries the studio's module (quorvane-studio.js) compiles for the page: zlib and libpng
# (PNG files in and out, as tools/pcx/pngfile.cpp and pc/png read and write them) and
# libimagequant (the quantiser of quorvane-pcx). Each is Debian's own source package of the
# release the desktop tools link (bookworm): its upstream tarball from Debian's archive, pinned by
# the SHA-256 its .dsc gives, with Debian's patches where they change what the library does
# (libpng's security fixes). The tarballs are downloaded once, into QUORVANE_DOWNLOADS, and
# reused from there by every later configure (and by other builds given the same folder).
#
# Built as Debian builds them where it matters for the output: libimagequant with its SSE code
# (on WebAssembly's 128-bit SIMD, through emscripten's SSE headers), which sums a colour
# difference in another order than its plain C code, and with the sort of Debian's C library
# (a stable one, tools/studio/stablesort.c) in place of musl's.
include(FetchContent)
set(QUORVANE_DOWNLOADS ${PROJECT_BINARY_DIR}/downloads CACHE PATH
    "Where the web build keeps the source tarballs of the studio's libraries")
set(debian_pool http://deb.debian.org/debian/pool/main)

# quorvane_fetch(NAME URLS SHA256 [PATCH_COMMAND ...]): the tarball unpacked into
# NAME_SOURCE_DIR; URLS is a list of places to fetch it from, tried in order.
function(quorvane_fetch name urls sha256)
  FetchContent_Declare(${name} URL ${urls} URL_HASH SHA256=${sha256} DOWNLOAD_DIR ${QUORVANE_DOWNLOADS}
    DOWNLOAD_EXTRACT_TIMESTAMP ON ${ARGN})
  FetchContent_GetProperties(${name})
  if(NOT ${name}_POPULATED)
    list(GET urls 0 url)
    get_filename_component(tarball ${url} NAME)
    if(NOT EXISTS ${QUORVANE_DOWNLOADS}/${tarball})
      message(STATUS "Downloading ${tarball} for the studio's module: ${url}")
    endif()
    FetchContent_Populate(${name})
  endif()
  set(${name}_SOURCE_DIR ${${name}_SOURCE_DIR} PARENT_SCOPE)
endfunction()

# zlib 1.2.13 (zlib 1:1.2.13.dfsg-1; Debian's two patches only change how it is built).
quorvane_fetch(studio_zlib ${debian_pool}/z/zlib/zlib_1.2.13.dfsg.orig.tar.bz2
  71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1)
add_library(studio_zlib STATIC)
foreach(file adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
  target_sources(studio_zlib PRIVATE ${studio_zlib_SOURCE_DIR}/${file}.c)
endforeach()
target_include_directories(studio_zlib SYSTEM PUBLIC ${studio_zlib_SOURCE_DIR})
target_compile_options(studio_zlib PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS studio_zlib)

# libpng 1.6.39 (libpng1.6 1.6.39-2+deb12u5), with the patches of Debian's series. The upstream
# tarballs stay in the archive's pool while the release has their version; a revision's own
# tarball leaves it when a later revision replaces it, and is then still in Debian's snapshot
# archive, by its SHA-1.
quorvane_fetch(studio_libpng_debian
  "${debian_pool}/libp/libpng1.6/libpng1.6_1.6.39-2+deb12u5.debian.tar.xz;https://snapshot.debian.org/file/e3b5da765bd94a2fbe47e06fd0d34155835f0aad"
  ab14906eda9fddf14cbb1e589b9ba7439c22e233dc3c5e3cf9356c9625565a82)
quorvane_fetch(studio_libpng ${debian_pool}/libp/libpng1.6/libpng1.6_1.6.39.orig.tar.gz
  a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
  PATCH_COMMAND ${CMAKE_COMMAND} -DPATCHES=${studio_libpng_debian_SOURCE_DIR}/patches
                -P ${CMAKE_CURRENT_LIST_DIR}/debian_patches.cmake)
set(studio_png_config ${PROJECT_BINARY_DIR}/studio_libpng)
configure_file(${studio_libpng_SOURCE_DIR}/scripts/pnglibconf.h.prebuilt ${studio_png_config}/pnglibconf.h COPYONLY)
add_library(studio_libpng STATIC)
foreach(file png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite
             pngwtran pngwutil)
  target_sources(studio_libpng PRIVATE ${studio_libpng_SOURCE_DIR}/${file}.c)
endforeach()
target_include_directories(studio_libpng SYSTEM PUBLIC ${studio_libpng_SOURCE_DIR} ${studio_png_config})
target_link_libraries(studio_libpng PUBLIC studio_zlib)
target_compile_options(studio_libpng PRIVATE -w)
add_library(PNG::PNG ALIAS studio_libpng)

# libimagequant 2.17.0 (libimagequant 2.17.0-1, which has no patches), the C library, with the
# flags its configure script gives it with SSE. Debian's is built with OpenMP too, whose threads
# a page has not: the desktop tool gives the same pictures with one thread as with eight (the
# studio's tests compare the two).
quorvane_fetch(studio_imagequant ${debian_pool}/libi/libimagequant/libimagequant_2.17.0.orig.tar.gz
  9f6cc50182be4d2ece75118aa0b0fd3e9bbad06e94fd6b9eb3a4c08129c2dd26
  PATCH_COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_LIST_DIR}/wasm_sse.cmake)
add_library(studio_imagequant STATIC ${CMAKE_CURRENT_LIST_DIR}/stablesort.c)
foreach(file blur kmeans libimagequant mediancut mempool nearest pam)
  target_sources(studio_imagequant PRIVATE ${studio_imagequant_SOURCE_DIR}/${file}.c)
endforeach()
target_include_directories(studio_imagequant SYSTEM PUBLIC ${studio_imagequant_SOURCE_DIR})
target_compile_options(studio_imagequant PRIVATE -w -std=c99 -O3 -fno-math-errno -msimd128 -msse
  -include ${CMAKE_CURRENT_LIST_DIR}/imagequant_wasm.h)
target_compile_definitions(studio_imagequant PRIVATE NDEBUG USE_SSE=1)
