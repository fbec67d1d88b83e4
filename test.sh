#!/usr/bin/env bash
# Builds the suite and runs every test. Exit status is non-zero on any failure.
#   ./test.sh          release build in build/
#   ./test.sh asan     sanitizer build in build-asan/
#   ./test.sh clang    release build with Clang in build-clang/
# VQX_JOBS=N limits the build's parallel jobs and the tests run at once
# (default: ninja's, one per core and two more, and one test per core).
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-default}"
bauauftraege=()
testauftraege="$(nproc)"
if [ -n "${VQX_JOBS:-}" ]; then
  if ! [[ "$VQX_JOBS" =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "VQX_JOBS ist keine Zahl paralleler Aufträge (1 bis 9999): $VQX_JOBS" >&2
    exit 2
  fi
  bauauftraege=(-j "$VQX_JOBS")
  testauftraege="$VQX_JOBS"
fi
./tools/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "${bauauftraege[@]}"
ctest --preset "$preset" -j "$testauftraege" --timeout 300
