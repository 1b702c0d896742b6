#!/usr/bin/env bash
# Sets up a Debian 12 (bookworm) machine for Quorvane, builds it, and plays the opening or runs
# the tests. Each command installs, with apt-get, only the packages it needs.
#
#   ./dev.sh play [OPTION]...   build the game and its tools, and play the opening; options go
#                               to quorvane, their paths taken from the directory dev.sh was
#                               called in
#   ./dev.sh test               build everything and run the tests
#   ./dev.sh build              build everything (the game, its tools, tests and benchmarks),
#                               installing only what building needs
#   ./dev.sh sanitize           the tests built with AddressSanitizer and UBSan (build-asan/)
#   ./dev.sh fuzz [SECONDS]     the libFuzzer targets side by side, one a core, each for SECONDS
#                               (default 60), built with clang (build-fuzz/), and the page's zip
#                               reader under Node (fuzz/page_zip_fuzz.js)
#   ./dev.sh web                build the opening as a web page with emscripten (build-web/)
#   ./dev.sh serve [PORT]       serve build-web/ on http://127.0.0.1:PORT/ (default 8000), built
#                               when missing
#   ./dev.sh bench              build everything and install what the benchmark scripts in bench/
#                               run beside it (the tests' tools and DOSBox); runs none of them
#   ./dev.sh --help             this help (also -h, help)
#
# Packages come from apt-get, as root (through sudo when run as another user). QUORVANE_JOBS
# sets how many compilers and fuzzers run at once (default: every core), QUORVANE_BUILD_DIR
# the build folder.
set -euo pipefail
CALLER_DIR=$PWD
cd "$(dirname "$0")"
ROOT=$PWD

# Building and playing: the compiler, CMake, SDL2 (and the Xlib headers: the window watches
# its X connection; libwayland-client's: it asks a Wayland compositor for its seat), libpng,
# giflib, libimagequant, libvips (quorvane-pcx reads pictures with it) and FFmpeg's libraries
# (the video).
PLAY_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libx11-dev libwayland-dev libpng-dev libgif-dev
  libimagequant-dev libvips-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev)
# Building everything: also the tests' and benchmarks' libraries (GoogleTest, Google Benchmark,
# SDL2_image for the PCX benchmark's comparison).
BUILD_PACKAGES=("${PLAY_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev libsdl2-image-dev)
# Running the tests: the virtual X server and what drives and photographs it, a Wayland
# compositor to run on it (Weston) and libdecor's plugin that draws the title bar of a window in
# it (its close button is clicked), the independent decoders (Pillow, ImageMagick), valgrind, the
# text font's source, what makes and checks the Debian package (dpkg-shlibdeps needs file), and
# the web page's compiler, the two browsers its test plays it in (Firefox driven with
# python3-websockets), Info-ZIP's zip for the zips it drops, and terser, which minifies the page's
# scripts.
TEST_PACKAGES=(
  "${BUILD_PACKAGES[@]}"
  xvfb x11-utils xdotool weston libdecor-0-plugin-1-cairo python3 python3-pil imagemagick valgrind unifont time
  dpkg-dev file lintian
  emscripten terser chromium firefox-esr python3-websockets zip
)
# The web page: CMake, emscripten and terser (which minifies its scripts), and patch (for
# Debian's patches of the studio's libpng, whose source the build downloads); the page is served
# with python3's http.server.
WEB_PACKAGES=(cmake emscripten terser python3 patch)
# Only the benchmark scripts: DOSBox, the anchor bench/window_bench.py --dosbox measures the
# window against, and the ffmpeg program, which bench/video_ratio.py measures the videos against
# (no test needs them, so CI does not install them).
BENCH_PACKAGES=("${TEST_PACKAGES[@]}" dosbox ffmpeg)
# Fuzzing: clang and its runtime for the default clang of the release (libclang-rt-dev).
# Node fuzzes the page's zip reader beside them.
FUZZ_PACKAGES=("${PLAY_PACKAGES[@]}" clang libclang-rt-dev nodejs)
JOBS=${QUORVANE_JOBS:-$(nproc)}
BUILD_DIR=${QUORVANE_BUILD_DIR:-build}

setup() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure PRESET [CMAKE OPTION]...: a preset of CMakePresets.json (normal, sanitize, fuzz)
# in $BUILD_DIR. QUORVANE_WERROR=ON (CI sets it) makes compiler warnings errors.
configure() {
  local preset=$1; shift
  cmake --preset "$preset" -B "$BUILD_DIR" -DQUORVANE_WERROR="${QUORVANE_WERROR:-OFF}" "$@"
}

# build [CMAKE OPTION]... [-- TARGET...]
build() {
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  configure normal ${options[@]+"${options[@]}"}
  cmake --build "$BUILD_DIR" -j"$JOBS" ${targets[@]+--target "${targets[@]}"}
}

WEB_DIR=${QUORVANE_WEB_DIR:-build-web}
build_web() {
  cmake --preset web -B "$WEB_DIR"
  cmake --build "$WEB_DIR" -j"$JOBS"
}

# One fuzz target for $seconds; its outcome in $BUILD_DIR/<name>.outcome.
fuzz_target() {
  local source=$1 name short corpus log seeds=()
  name=$(basename "$source" .cpp); short=${name%_fuzz}
  corpus="$BUILD_DIR/corpus/$short"; mkdir -p "$corpus" "$BUILD_DIR/artifacts"
  for d in fuzz/seeds/$short fuzz/regressions/$short; do [ -d "$d" ] && seeds+=("$d"); done
  log="$BUILD_DIR/$name.log"
  if "$BUILD_DIR/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$BUILD_DIR/artifacts/$short-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz $short: no crash; $(grep -E '^Done [0-9]+ runs' "$log" || tail -n 1 "$log")" >"$BUILD_DIR/$name.outcome"
  else
    { echo "fuzz $short: FAILED (inputs in $BUILD_DIR/artifacts/)"; tail -n 40 "$log"; } >"$BUILD_DIR/$name.outcome"
    return 1
  fi
}

# The usage: this file's opening comment.
usage() {
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$ROOT/dev.sh"
}

cmd=${1:-play}
shift || true
case "$cmd" in
  -h|--help|help)
    usage ;;
  play)
    setup "${PLAY_PACKAGES[@]}"
    build -- quorvane quorvane-font quorvane-pcx quorvane-check
    case "$BUILD_DIR" in /*) exe=$BUILD_DIR/SOURCE/quorvane ;; *) exe=$ROOT/$BUILD_DIR/SOURCE/quorvane ;; esac
    cd "$CALLER_DIR"
    exec "$exe" "$@" ;;
  test)
    setup "${TEST_PACKAGES[@]}"
    build -DQUORVANE_TESTS=ON -DQUORVANE_BENCHMARKS=ON
    cd "$BUILD_DIR" && ctest --output-on-failure -j"$JOBS" ;;
  build)
    setup "${BUILD_PACKAGES[@]}"
    build -DQUORVANE_TESTS=ON -DQUORVANE_BENCHMARKS=ON ;;
  bench)
    setup "${BENCH_PACKAGES[@]}"
    build -DQUORVANE_TESTS=ON -DQUORVANE_BENCHMARKS=ON
    echo "Built. The figures: bench/window_bench.py [--dosbox], bench/web_bench.py, and $BUILD_DIR/bench/quorvane_bench (from data/)" ;;
  sanitize)
    setup "${TEST_PACKAGES[@]}"
    BUILD_DIR=${QUORVANE_BUILD_DIR:-build-asan}
    # Debug keeps the assertions; CMake builds a sanitized Debug at -O1.
    configure sanitize -DQUORVANE_TESTS=ON
    cmake --build "$BUILD_DIR" -j"$JOBS"
    cd "$BUILD_DIR" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$JOBS" ;;
  fuzz)
    setup "${FUZZ_PACKAGES[@]}"
    seconds=${1:-60}
    BUILD_DIR=${QUORVANE_BUILD_DIR:-build-fuzz}
    configure fuzz
    sources=(fuzz/*_fuzz.cpp)
    targets=(); for source in "${sources[@]}"; do targets+=("$(basename "$source" .cpp)"); done
    cmake --build "$BUILD_DIR" -j"$JOBS" --target "${targets[@]}"
    # Side by side, at most one target a core; each prints its runs when all are done.
    echo "fuzzing ${#targets[@]} targets for $seconds s each, $JOBS at a time"
    node fuzz/page_zip_fuzz.js "$seconds" "$BUILD_DIR/artifacts" >"$BUILD_DIR/page_zip_fuzz.outcome" 2>&1 &
    for source in "${sources[@]}"; do
      while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
      rm -f "$BUILD_DIR/$(basename "$source" .cpp).outcome"
      fuzz_target "$source" &
    done
    wait || true
    failed=0
    for name in "${targets[@]}"; do
      if [ -f "$BUILD_DIR/$name.outcome" ]; then cat "$BUILD_DIR/$name.outcome"; else echo "fuzz ${name%_fuzz}: FAILED (no outcome)"; failed=1; fi
      grep -q "^fuzz [^:]*: FAILED" "$BUILD_DIR/$name.outcome" 2>/dev/null && failed=1
    done
    cat "$BUILD_DIR/page_zip_fuzz.outcome"; grep -q "^fuzz page_zip: no crash" "$BUILD_DIR/page_zip_fuzz.outcome" || failed=1
    exit $failed ;;
  web)
    setup "${WEB_PACKAGES[@]}"
    build_web
    echo "Built the page in $WEB_DIR/. Serve it with ./dev.sh serve and open http://127.0.0.1:8000/" ;;
  serve)
    port=${1:-8000}
    [ -f "$WEB_DIR/index.html" ] || { setup "${WEB_PACKAGES[@]}"; build_web; }
    # python3's http.server, with one line rather than a traceback for a port that is taken.
    exec python3 - "$WEB_DIR" "$port" <<'SERVE'
import functools, http.server, sys
directory, port = sys.argv[1], sys.argv[2]
if not port.isdigit() or not 0 < int(port) < 65536:
    sys.exit(f"dev.sh serve: {port!r} is not a port (1 to 65535)")
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=directory)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), handler)
except OSError as error:
    sys.exit(f"dev.sh serve: cannot serve on 127.0.0.1:{port}: "
             + ("the port is taken; try another (./dev.sh serve 8080)" if error.errno == 98 else error.strerror))
print(f"Serving {directory}/ on http://127.0.0.1:{port}/ (Ctrl+C ends it)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    sys.exit(130)
SERVE
    ;;
  *) echo "usage: $0 play [OPTION]...|test|build|bench|sanitize|fuzz [SECONDS]|web|serve [PORT]" >&2; exit 2 ;;
esac
