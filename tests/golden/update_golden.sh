#!/usr/bin/env bash
# Regenerates tests/golden/opening.txt from a build (build/, or $QUORVANE_BUILD_DIR) after a meant
# change to the opening, and shows what changed. Review the diff before committing it.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${QUORVANE_BUILD_DIR:-build}
cmake --build "$BUILD_DIR" --target quorvane_tests
QUORVANE_UPDATE_GOLDEN=1 "$BUILD_DIR/tests/quorvane_tests" --gtest_filter='Golden.*'
git --no-pager diff -- tests/golden/opening.txt
