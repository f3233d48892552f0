#!/usr/bin/env bash
# Installs what is missing, builds with tests, runs CTest, then a bounded pass of every fuzz target.
# FUZZ_SECONDS (default 20) bounds each fuzz target, FUZZ_TOTAL_SECONDS (default 480) all of them;
# FUZZ_SECONDS=0 skips fuzzing.
set -uo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test || exit 1
export FOLVANE_HEADLESS=1 QT_QPA_PLATFORM=offscreen
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIVAZE_TESTS=ON >/dev/null || exit 1
cmake --build build --parallel "$(nproc)" || exit 1
status=0
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1
if [[ "${FUZZ_SECONDS:-20}" != "0" ]] && command -v clang++ >/dev/null; then
  scripts/fuzz.sh "${FUZZ_SECONDS:-20}" || status=1
fi
exit $status
