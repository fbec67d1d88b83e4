#!/usr/bin/env bash
# Builds the suite and runs every test. Exit status is non-zero on any failure.
#   ./test.sh          release build in build/
#   ./test.sh asan     sanitizer build in build-asan/
#   ./test.sh clang    release build with Clang in build-clang/
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-default}"
./tools/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)" --timeout 300
