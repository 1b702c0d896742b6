#!/usr/bin/env bash
# Sets up a Debian machine for Quorvane, builds it, and plays the opening or runs the tests.
#
#   ./dev.sh play [OPTION]...   install what is missing, build, play the opening (options go to quorvane)
#   ./dev.sh test               install what is missing, build, run the tests
#   ./dev.sh build              install what is missing and build
#   ./dev.sh fuzz [SECONDS]     each libFuzzer target for SECONDS (default 60), built with clang (build-fuzz/)
#   ./dev.sh sanitize           the same tests built with AddressSanitizer and UBSan (build-asan/)
#
# Packages come from apt-get, as root (through sudo when run as another user).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake pkg-config git
  libsdl2-dev libx11-dev libpng-dev libgif-dev libimagequant-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool python3 python3-pil imagemagick libsdl2-image-dev
  clang libclang-rt-14-dev valgrind
  unifont time
)
BUILD_DIR=${QUORVANE_BUILD_DIR:-build}

setup() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures with a preset of CMakePresets.json (normal, sanitize, fuzz); QUORVANE_BUILD_DIR
# overrides the preset's folder.
configure() {
  cmake --preset "$1" ${QUORVANE_BUILD_DIR:+-B "$QUORVANE_BUILD_DIR"}
}

build() {
  configure normal
  cmake --build "$BUILD_DIR" -j"$(nproc)"
}

cmd=${1:-play}
shift || true
case "$cmd" in
  play) setup; build; exec "$BUILD_DIR/SOURCE/quorvane" "$@" ;;
  test) setup; build; cd "$BUILD_DIR" && ctest --output-on-failure -j"$(nproc)" ;;
  build) setup; build ;;
  sanitize)
    setup
    BUILD_DIR=${QUORVANE_BUILD_DIR:-build-asan}
    configure sanitize
    cmake --build "$BUILD_DIR" -j"$(nproc)"
    cd "$BUILD_DIR" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$(nproc)" ;;
  fuzz)
    setup
    seconds=${1:-60}
    BUILD_DIR=${QUORVANE_BUILD_DIR:-build-fuzz}
    configure fuzz
    cmake --build "$BUILD_DIR" -j"$(nproc)" --target $(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
    failed=0
    for source in fuzz/*_fuzz.cpp; do
      name=$(basename "$source" .cpp); short=${name%_fuzz}
      corpus="$BUILD_DIR/corpus/$short"; mkdir -p "$corpus" "$BUILD_DIR/artifacts"
      seeds=(); for d in fuzz/seeds/$short fuzz/regressions/$short; do [ -d "$d" ] && seeds+=("$d"); done
      log="$BUILD_DIR/$name.log"
      if "$BUILD_DIR/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
          -artifact_prefix="$BUILD_DIR/artifacts/$short-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        echo "fuzz $short: no crash; $(grep -E '^Done [0-9]+ runs' "$log" || tail -n 1 "$log")"
      else
        echo "fuzz $short: FAILED (inputs in $BUILD_DIR/artifacts/)"; tail -n 40 "$log"; failed=1
      fi
    done
    exit $failed ;;
  *) echo "usage: $0 play|test|build|sanitize|fuzz" >&2; exit 2 ;;
esac
